// Round-trip self-tests of the game's files: each loads files with a format
// class, writes them back and compares, or runs the executable patcher's two
// outside programs. Nothing in the menu calls them; they exist to check the
// format classes against a whole game's data.
//
// Every message goes through DebugPrintf; every save is made with
// show_error true and build_path false. Each routine stops at its first
// failure, reporting it with one line of its own after the messages of the
// format class (a failed save of an assembled script has only the saver's
// messages); files written up to then stay on disk.
//
// The folder walks visit the files under a folder recursively, in the walk's
// order, and end at the first visitor that returns false (the result is
// then false). Their scratch files "test.asb", "test.asbasm" and
// "test.gop" are written in the current folder and overwritten by each
// file tested.
#ifndef SELFTEST_H
#define SELFTEST_H

#include <cstdint>
#include <string>

// Loads every ".asb" file under the folder, saves it to "test.asb" and
// compares the two files.
bool all_asb_save(const std::string &dir);
// Assembles every ".asbasm" file under the folder, saves the script to
// "test.asb" and compares it with the ".asb" beside the text (the path less
// "asm"); when they differ, the assembled script's own text goes to
// "test.asbasm" for a look at the difference.
bool all_asb_comp(const std::string &dir);
// Loads every ".gop" file under the folder, saves it to "test.gop" and
// compares the two files.
bool all_gop_save(const std::string &dir);
// Compiles every ".gop.xml" file under the folder, saves the table to
// "test.gop" and compares it with the ".gop" beside the text (the path less
// ".xml").
bool all_gop_comp(const std::string &dir);

// The walks' visitors (DirectoryVisitor): false stops the walk. Each passes
// over paths without its suffix (exact letter case) and prints
// "Processing file <path>" for every other.
bool asb_save_visitor(const std::string &path, bool is_dir, void *param);
bool asb_comp_visitor(const std::string &path, bool is_dir, void *param);
bool gop_save_visitor(const std::string &path, bool is_dir, void *param);
bool gop_comp_visitor(const std::string &path, bool is_dir, void *param);

// For a path ending in ".gxt" in any letter case, prints its file name as a
// texture reference line; always true. No walk uses it.
bool test_visitor(const std::string &path, bool is_dir, void *param);

// Has the executable patcher, given the two outside programs of
// "external_programs", decode the executable at in_path and write it back
// into out_path.
void eboot_save_test(const std::string &in_path, const std::string &out_path);

// Loads the index at in_path, saves it to out_path and prints whether the
// two files are equal (1) or not (0).
void save_idx_test(const std::string &in_path, const std::string &out_path);
// Loads the archive and the index, saves the archive to apk_out (which
// loads it again from there), has the index take over its new layout as
// pack number pack and saves the index to idx_out.
void save_apk_idx(const std::string &apk_in, const std::string &idx_in, const std::string &apk_out,
                  const std::string &idx_out, uint32_t pack);
// Has the index at idx_in take over the layout of the archive as pack
// number pack, saves it to idx_out and prints whether the two index files
// are equal (1) or not (0).
void idx_apk_test(const std::string &idx_in, const std::string &idx_out, const std::string &apk_path, uint32_t pack);
// Loads the archive at in_path and saves it to out_path; then loads both
// files afresh and prints whether the two archives are equal (1) or not (0).
void save_apk_test(const std::string &in_path, const std::string &out_path);

#endif
