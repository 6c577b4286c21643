// Menu option 1: building a translation patch.
//
// A translation is a sub-folder of "translations" holding a translation.ini;
// its sections Eboot, Data, Stage and Lua name what the patch changes. The
// patch is written to output/TLXB60473 in the console's install layout:
// eboot.bin, data/data.apk, data/stage.apk and data/pack.idx.
#ifndef TRANSLATE_H
#define TRANSLATE_H

#include <cstdint>
#include <string>

class IniFile;
class IdxFile;

// Lets the user choose a translation and builds its patch in output/;
// ends the program with 0 after a complete patch and -1 otherwise.
[[noreturn]] void translate_menu();

// A DirectoryVisitor over the sub-folders of "translations": appends the
// folder's path to the std::vector<std::string> behind param when the folder
// holds a translation.ini. Always true.
bool list_translations_visitor(const std::string &path, bool is_dir, void *param);

// Builds the whole patch of the translation in the folder into out_dir,
// which is emptied first. Every failure is reported where it is found and
// gives false; what was written before it stays in out_dir.
bool translate(const std::string &translation_dir, std::string out_dir);

// Replaces the members that the section names in one archive (and, with
// with_lua, patches the Lua strings of the Lua section), writes the archive
// to out_dir joined with out_path and takes its new layout into the index as
// pack number pack. An archive with nothing to change is neither loaded nor
// written, and gives true.
bool translate_apk(IniFile &ini, IdxFile &idx, const std::string &section, const std::string &apk_name,
                   const std::string &src_path, const std::string &out_path, const std::string &translation_dir,
                   const std::string &out_dir, uint32_t pack, bool with_lua);

#endif
