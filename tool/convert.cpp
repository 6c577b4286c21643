#include "convert.h"

#include "AsbFile.h"
#include "GopFile.h"
#include "file_walk.h"

bool asb_dis_visitor(const std::string &path, bool, void *)
{
    return load_taken<AsbFile>(path, ".asb", [](AsbFile &asb, const std::string &p) {
        return step(asb.Disassemble(p + "asm"), "Decompile failed.\n");
    });
}

bool gop_dec_visitor(const std::string &path, bool, void *)
{
    return load_taken<GopFile>(path, ".gop", [](GopFile &gop, const std::string &p) {
        return step(gop.DecompileToFile(p + ".xml", true, false), "Decompile failed.\n");
    });
}

bool all_asb_dis(const std::string &dir)
{
    return walk_files(dir, asb_dis_visitor);
}

bool all_gop_dec(const std::string &dir)
{
    return walk_files(dir, gop_dec_visitor);
}
