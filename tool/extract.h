// Menu options 2 and 3: unpacking a package archive into a folder.
#ifndef EXTRACT_H
#define EXTRACT_H

#include <string>

void extract_apk_test(const std::string &apk_path, const std::string &out_dir);

#endif
