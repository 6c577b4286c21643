// Replacing quoted texts inside the Lua scripts of a package archive.
//
// A translation lists pairs 'old|new'; every occurrence of old in double
// quotes becomes new in double quotes. The scripts are taken as bytes, with
// no code-page conversion.
#ifndef LUA_PATCHER_H
#define LUA_PATCHER_H

#include <cstdint>
#include <string>
#include <vector>

struct FileEntry;

// Splits one 'old|new' value at "|": blank items are dropped, items trimmed,
// an item "NULL" stands for an empty text. False unless exactly two items
// remain (old_text and new_text are then unspecified).
bool split_lua_value(const std::string &value, std::string &old_text, std::string &new_text);

// Applies the pairs in list order to a member's bytes, each on the text as
// the earlier pairs left it. Only the text before the first NUL byte is
// searched; the bytes from that NUL on are kept unchanged behind the changed
// text. A value that does not split into two items is skipped. True when at
// least one replacement was made; the bytes are untouched otherwise.
bool patch_lua_strings(std::string &member, const std::vector<std::string> &values);

// An ApkMemberVisitor for ApkFile::VisitFiles over the ".lua" members:
// param1 is the ApkFile being walked, param2 the list of 'old|new' values
// (std::vector<std::string>), param3 a uint64_t counter of changed members.
// The member is read and written back as the entry the walk found, never
// looked up again by its path. A changed member is counted once. False
// (which stops the walk) when the member cannot be read ("Extract fail.\n")
// or replaced ("Replace fail.\n").
bool lua_patcher(const std::string &path, const FileEntry &entry, void *param1, void *param2, void *param3);

#endif
