// Small helpers over INI objects for the tests and the fuzz target: loading
// a byte text, the line texts, and the object as saved and loaded again.
// Depends on the common library only.
#ifndef INI_TEXT_H
#define INI_TEXT_H

#include <string>
#include <vector>

#include "IniFile.h"

namespace test
{

IniFile ini_from(const std::string &bytes);
std::vector<std::string> ini_texts(const IniFile &ini);
// Saved and loaded into a new object; empty when Save gives nothing.
IniFile ini_reloaded(IniFile &ini);

} // namespace test

#endif
