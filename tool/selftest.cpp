#include "selftest.h"

#include "ApkFile.h"
#include "AsbFile.h"
#include "GopFile.h"
#include "IdxFile.h"
#include "Utils.h"
#include "ZKEboot.h"
#include "debug.h"

namespace
{

// Scratch files in the current folder.
const char TEST_ASB[] = "test.asb";
const char TEST_ASBASM[] = "test.asbasm";
const char TEST_GOP[] = "test.gop";

const char DECODER[] = "external_programs/vita-unmake-fself.exe";
const char INJECTOR[] = "external_programs/vita-elf-inject.exe";

// Files only, recursively, silent about folders that cannot be opened,
// which end the walk: the walk of the conversion routines.
bool walk_files(const std::string &dir, DirectoryVisitor visitor)
{
    return Utils::VisitDirectory(dir, true, false, true, visitor, nullptr, false, false);
}

// One file with the exact suffix: loaded into a fresh object, saved to the
// scratch file and compared with itself.
template <typename File>
bool save_and_compare(const std::string &path, const char *suffix, const char *scratch)
{
    if (!Utils::EndsWith(path, suffix, true))
        return true;

    DebugPrintf("Processing file %s\n", path.c_str());
    File file;
    if (!file.LoadFromFile(path, true))
    {
        DebugPrintf("Load failed.\n");
        return false;
    }
    if (!file.SaveToFile(scratch, true, false))
    {
        DebugPrintf("Save failed.\n");
        return false;
    }
    if (!Utils::CompareFiles(scratch, path))
    {
        DebugPrintf("Comparison failed.\n");
        return false;
    }
    return true;
}

} // namespace

bool asb_save_visitor(const std::string &path, bool, void *)
{
    return save_and_compare<AsbFile>(path, ".asb", TEST_ASB);
}

bool all_asb_save(const std::string &dir)
{
    return walk_files(dir, asb_save_visitor);
}

bool asb_comp_visitor(const std::string &path, bool, void *)
{
    if (!Utils::EndsWith(path, ".asbasm", true))
        return true;

    DebugPrintf("Processing file %s\n", path.c_str());
    AsbFile asb;
    if (!asb.Assemble(path))
    {
        DebugPrintf("Assemble failed.\n");
        return false;
    }
    // The save prints its own messages.
    if (!asb.SaveToFile(TEST_ASB, true, false))
        return false;
    // The script binary the text was disassembled from: "x.asbasm" -> "x.asb".
    if (!Utils::CompareFiles(TEST_ASB, path.substr(0, path.size() - 3)))
    {
        DebugPrintf("Comparison failed.\n");
        // The text of what was assembled, to set beside the original text.
        if (!asb.Disassemble(TEST_ASBASM))
            DebugPrintf("Disassemble failed too.\n");
        return false;
    }
    return true;
}

bool all_asb_comp(const std::string &dir)
{
    return walk_files(dir, asb_comp_visitor);
}

bool gop_save_visitor(const std::string &path, bool, void *)
{
    return save_and_compare<GopFile>(path, ".gop", TEST_GOP);
}

bool gop_comp_visitor(const std::string &path, bool, void *)
{
    if (!Utils::EndsWith(path, ".gop.xml", true))
        return true;

    DebugPrintf("Processing file %s\n", path.c_str());
    GopFile gop;
    if (!gop.CompileFromFile(path, true, false))
    {
        DebugPrintf("Compile failed.\n");
        return false;
    }
    if (!gop.SaveToFile(TEST_GOP, true, false))
    {
        DebugPrintf("Save failed.\n");
        return false;
    }
    // The table the text was decompiled from: "x.gop.xml" -> "x.gop".
    if (!Utils::CompareFiles(TEST_GOP, path.substr(0, path.size() - 4)))
    {
        DebugPrintf("Comparison failed.\n");
        return false;
    }
    return true;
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
    eboot.SetDecoder(DECODER);
    eboot.SetInjector(INJECTOR);
    if (!eboot.LoadFromFile(in_path, true))
    {
        DebugPrintf("Load failed.\n");
        return;
    }
    if (!eboot.SaveToFile(out_path, true, false))
        DebugPrintf("Save failed.\n");
}

void save_idx_test(const std::string &in_path, const std::string &out_path)
{
    IdxFile idx;
    if (!idx.LoadFromFile(in_path, true))
    {
        DebugPrintf("Load failed.\n");
        return;
    }
    if (!idx.SaveToFile(out_path, true, false))
    {
        DebugPrintf("Save failed.\n");
        return;
    }
    DebugPrintf("Comparison result = %d.\n", Utils::CompareFiles(in_path, out_path) ? 1 : 0);
}

void save_apk_idx(const std::string &apk_in, const std::string &idx_in, const std::string &apk_out,
                  const std::string &idx_out, uint32_t pack)
{
    ApkFile apk;
    if (!apk.LoadFromFile(apk_in, true))
    {
        DebugPrintf("Apk load failed.\n");
        return;
    }
    IdxFile idx;
    if (!idx.LoadFromFile(idx_in, true))
    {
        DebugPrintf("Idx load failed.\n");
        return;
    }
    // The save loads the archive again from its new file, so the index
    // takes over the new layout.
    if (!apk.SaveToFile(apk_out, true, false))
    {
        DebugPrintf("Apk save failed.\n");
        return;
    }
    if (!idx.UpdateFrom(&apk, pack))
    {
        DebugPrintf("Idx update failed.\n");
        return;
    }
    if (!idx.SaveToFile(idx_out, true, false))
        DebugPrintf("Idx save failed.\n");
}

void idx_apk_test(const std::string &idx_in, const std::string &idx_out, const std::string &apk_path, uint32_t pack)
{
    IdxFile idx;
    if (!idx.LoadFromFile(idx_in, true))
    {
        DebugPrintf("Load of idx failed.\n");
        return;
    }
    ApkFile apk;
    if (!apk.LoadFromFile(apk_path, true))
    {
        DebugPrintf("Load of apk failed.\n");
        return;
    }
    if (!idx.UpdateFrom(&apk, pack))
    {
        DebugPrintf("Update failed.\n");
        return;
    }
    if (!idx.SaveToFile(idx_out, true, false))
    {
        DebugPrintf("Save failed.\n");
        return;
    }
    DebugPrintf("Comparison result = %d.\n", Utils::CompareFiles(idx_in, idx_out) ? 1 : 0);
}

void save_apk_test(const std::string &in_path, const std::string &out_path)
{
    {
        ApkFile apk;
        if (!apk.LoadFromFile(in_path, true))
        {
            DebugPrintf("Load failed.\n");
            return;
        }
        if (!apk.SaveToFile(out_path, true, false))
        {
            DebugPrintf("Save failed.\n");
            return;
        }
    }
    ApkFile original;
    if (!original.LoadFromFile(in_path, true))
    {
        DebugPrintf("Load 2 failed.\n");
        return;
    }
    ApkFile saved;
    if (!saved.LoadFromFile(out_path, true))
    {
        DebugPrintf("Load 3 failed.\n");
        return;
    }
    DebugPrintf("Comparison result: %d\n", original == saved ? 1 : 0);
}
