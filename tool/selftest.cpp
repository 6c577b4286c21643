#include "selftest.h"

#include "ApkFile.h"
#include "AsbFile.h"
#include "GopFile.h"
#include "IdxFile.h"
#include "Utils.h"
#include "ZKEboot.h"
#include "debug.h"
#include "file_walk.h"
#include "menu.h"

namespace
{

// Scratch files in the current folder.
const char TEST_ASB[] = "test.asb";
const char TEST_ASBASM[] = "test.asbasm";
const char TEST_GOP[] = "test.gop";


// The path less the suffix that a conversion added to its source's path.
std::string source_of(const std::string &path, size_t added)
{
    return path.substr(0, path.size() - added);
}

// A visitor's step: a file with the exact suffix is loaded into a fresh
// object, saved to the scratch file and compared with itself.
template <typename File>
bool save_and_compare(const std::string &path, const char *suffix, const char *scratch)
{
    return load_taken<File>(path, suffix, [scratch](File &file, const std::string &p) {
        return step(file.SaveToFile(scratch, true, false), "Save failed.\n") &&
               step(Utils::CompareFiles(scratch, p), "Comparison failed.\n");
    });
}

void print_comparison(const std::string &a, const std::string &b)
{
    DebugPrintf("Comparison result = %d.\n", Utils::CompareFiles(a, b) ? 1 : 0);
}

} // namespace

bool asb_save_visitor(const std::string &path, bool, void *)
{
    return save_and_compare<AsbFile>(path, ".asb", TEST_ASB);
}

bool asb_comp_visitor(const std::string &path, bool, void *)
{
    if (!takes(path, ".asbasm"))
        return true;
    AsbFile asb;
    if (!step(asb.Assemble(path), "Assemble failed.\n"))
        return false;
    // A failed save has printed its own messages.
    if (!asb.SaveToFile(TEST_ASB, true, false))
        return false;
    // "x.asbasm" was disassembled from "x.asb".
    if (step(Utils::CompareFiles(TEST_ASB, source_of(path, 3)), "Comparison failed.\n"))
        return true;
    // The text of what was assembled, to set beside the text read.
    step(asb.Disassemble(TEST_ASBASM), "Disassemble failed too.\n");
    return false;
}

bool gop_save_visitor(const std::string &path, bool, void *)
{
    return save_and_compare<GopFile>(path, ".gop", TEST_GOP);
}

bool gop_comp_visitor(const std::string &path, bool, void *)
{
    if (!takes(path, ".gop.xml"))
        return true;
    GopFile gop;
    // "x.gop.xml" was decompiled from "x.gop".
    return step(gop.CompileFromFile(path, true, false), "Compile failed.\n") &&
           step(gop.SaveToFile(TEST_GOP, true, false), "Save failed.\n") &&
           step(Utils::CompareFiles(TEST_GOP, source_of(path, 4)), "Comparison failed.\n");
}

bool all_asb_save(const std::string &dir)
{
    return walk_files(dir, asb_save_visitor);
}

bool all_asb_comp(const std::string &dir)
{
    return walk_files(dir, asb_comp_visitor);
}

bool all_gop_save(const std::string &dir)
{
    return walk_files(dir, gop_save_visitor);
}

bool all_gop_comp(const std::string &dir)
{
    return walk_files(dir, gop_comp_visitor);
}

bool test_visitor(const std::string &path, bool, void *)
{
    if (Utils::EndsWith(path, ".gxt", false))
    {
        const std::string name = Utils::GetFileNameString(path);
        DebugPrintf("file = textures/%s, data/campus/event/evpic/%s\n", name.c_str(), name.c_str());
    }
    return true;
}

void eboot_save_test(const std::string &in_path, const std::string &out_path)
{
    ZKEboot eboot;
    eboot.SetDecoder(DECODER_PROGRAM);
    eboot.SetInjector(INJECTOR_PROGRAM);
    step(eboot.LoadFromFile(in_path, true), "Load failed.\n") &&
        step(eboot.SaveToFile(out_path, true, false), "Save failed.\n");
}

void save_idx_test(const std::string &in_path, const std::string &out_path)
{
    IdxFile idx;
    if (step(idx.LoadFromFile(in_path, true), "Load failed.\n") &&
        step(idx.SaveToFile(out_path, true, false), "Save failed.\n"))
        print_comparison(in_path, out_path);
}

void save_apk_idx(const std::string &apk_in, const std::string &idx_in, const std::string &apk_out,
                  const std::string &idx_out, uint32_t pack)
{
    ApkFile apk;
    IdxFile idx;
    // The archive's save loads it again from its new file, so the index
    // takes over the new layout.
    step(apk.LoadFromFile(apk_in, true), "Apk load failed.\n") &&
        step(idx.LoadFromFile(idx_in, true), "Idx load failed.\n") &&
        step(apk.SaveToFile(apk_out, true, false), "Apk save failed.\n") &&
        step(idx.UpdateFrom(&apk, pack), "Idx update failed.\n") &&
        step(idx.SaveToFile(idx_out, true, false), "Idx save failed.\n");
}

void idx_apk_test(const std::string &idx_in, const std::string &idx_out, const std::string &apk_path, uint32_t pack)
{
    IdxFile idx;
    ApkFile apk;
    if (step(idx.LoadFromFile(idx_in, true), "Load of idx failed.\n") &&
        step(apk.LoadFromFile(apk_path, true), "Load of apk failed.\n") &&
        step(idx.UpdateFrom(&apk, pack), "Update failed.\n") &&
        step(idx.SaveToFile(idx_out, true, false), "Save failed.\n"))
        print_comparison(idx_in, idx_out);
}

void save_apk_test(const std::string &in_path, const std::string &out_path)
{
    {
        // Released before the files are loaded again.
        ApkFile apk;
        if (!step(apk.LoadFromFile(in_path, true), "Load failed.\n") ||
            !step(apk.SaveToFile(out_path, true, false), "Save failed.\n"))
            return;
    }
    ApkFile original;
    ApkFile saved;
    if (step(original.LoadFromFile(in_path, true), "Load 2 failed.\n") &&
        step(saved.LoadFromFile(out_path, true), "Load 3 failed.\n"))
        DebugPrintf("Comparison result: %d\n", original == saved ? 1 : 0);
}
