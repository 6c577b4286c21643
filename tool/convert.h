// Menu option 3: converting extracted scripts and tables into text.
#ifndef CONVERT_H
#define CONVERT_H

#include <string>

// Disassembles every file ending in ".asb" (exact letter case) under the
// folder, recursively, into the same path plus "asm". The first file that
// cannot be loaded or converted ends the walk; the result is the walk's.
bool all_asb_dis(const std::string &dir);
// Decompiles every file ending in ".gop" (exact letter case) under the
// folder, recursively, into the same path plus ".xml"; as above.
bool all_gop_dec(const std::string &dir);

// The walks' visitors: false stops the walk.
bool asb_dis_visitor(const std::string &path, bool is_dir, void *param);
bool gop_dec_visitor(const std::string &path, bool is_dir, void *param);

#endif
