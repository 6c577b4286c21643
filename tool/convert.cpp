#include "convert.h"

#include "AsbFile.h"
#include "GopFile.h"
#include "Utils.h"
#include "debug.h"

namespace
{

// One step of a conversion walk: a file with the exact suffix is loaded into
// a fresh object and converted by convert(object, path).
template <typename File, typename Convert>
bool convert_file(const std::string &path, const char *suffix, Convert convert)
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
    if (!convert(file, path))
    {
        DebugPrintf("Decompile failed.\n");
        return false;
    }
    return true;
}

} // namespace

bool asb_dis_visitor(const std::string &path, bool, void *)
{
    return convert_file<AsbFile>(path, ".asb",
                                 [](AsbFile &asb, const std::string &p) { return asb.Disassemble(p + "asm"); });
}

bool gop_dec_visitor(const std::string &path, bool, void *)
{
    return convert_file<GopFile>(path, ".gop", [](GopFile &gop, const std::string &p) {
        return gop.DecompileToFile(p + ".xml", true, false);
    });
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
