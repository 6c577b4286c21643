// Menu option 3: converting extracted scripts and tables into text.
#ifndef CONVERT_H
#define CONVERT_H

#include <string>

// Disassembles every ".asb" file under the folder into a ".asbasm" beside it.
void all_asb_dis(const std::string &dir);
// Decompiles every ".gop" file under the folder into a ".gop.xml" beside it.
void all_gop_dec(const std::string &dir);

#endif
