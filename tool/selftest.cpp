#include "selftest.h"

#include "AsbFile.h"
#include "GopFile.h"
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
