#include "convert.h"

#include "AsbFile.h"
#include "GopFile.h"
#include "Utils.h"
#include "debug.h"

bool asb_dis_visitor(const std::string &path, bool, void *)
{
    if (!Utils::EndsWith(path, ".asb", true))
        return true;

    DebugPrintf("Processing file %s\n", path.c_str());
    AsbFile asb;
    if (!asb.LoadFromFile(path, true))
    {
        DebugPrintf("Load failed.\n");
        return false;
    }
    if (!asb.Disassemble(path + "asm"))
    {
        DebugPrintf("Decompile failed.\n");
        return false;
    }
    return true;
}

bool gop_dec_visitor(const std::string &path, bool, void *)
{
    if (!Utils::EndsWith(path, ".gop", true))
        return true;

    DebugPrintf("Processing file %s\n", path.c_str());
    GopFile gop;
    if (!gop.LoadFromFile(path, true))
    {
        DebugPrintf("Load failed.\n");
        return false;
    }
    if (!gop.DecompileToFile(path + ".xml", true, false))
    {
        DebugPrintf("Decompile failed.\n");
        return false;
    }
    return true;
}

// Files only, recursively, silent about folders that cannot be opened,
// which end the walk.
bool all_asb_dis(const std::string &dir)
{
    return Utils::VisitDirectory(dir, true, false, true, asb_dis_visitor, nullptr, false, false);
}

bool all_gop_dec(const std::string &dir)
{
    return Utils::VisitDirectory(dir, true, false, true, gop_dec_visitor, nullptr, false, false);
}
