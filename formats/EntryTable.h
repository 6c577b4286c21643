// The entry table that archives and the pack index share: TOC records read
// into FileEntry records and written back from them, and the full path of
// every entry built from the directory tree.
//
// Messages begin with the signature text that the caller passes, so that
// each class reports under its own method's name.
#ifndef ENTRYTABLE_H
#define ENTRYTABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ApkChunks.h"
#include "ApkFile.h"

class Stream;

namespace EntryTable
{

// The longest path the file system accepts. Paths built from a table that
// are longer cannot name a file, and refusing them keeps a damaged table (a
// very deep directory chain, say) from growing paths without bound.
const uint64_t MAX_PATH_LENGTH = 4096;

// What the copied names and built paths of all entries may take: four times
// the size of the file plus 16 MiB. An intact table stores every name in its
// pool beside a 40-byte record, so its names and paths stay well inside
// this; records that all name one long string would otherwise make a small
// file fill the memory.
Chunks::ByteBudget NameBudget(uint64_t file_size);

// Reads count TOC records from the stream's position and appends them to
// files, each named by names[name_idx], taking every copied name from
// name_room. Fails at the first record that cannot be read ("failed to read
// toc entry."), whose name index is out of range, or whose name no longer
// fits in name_room; those messages print when show_error is true. An
// unrecognised attributes value is kept, handled as a stored member, and
// always warned about. The table is never sized beyond what the stream
// still holds.
bool ReadToc(Stream *stream, uint32_t count, const std::vector<std::string> &names, std::vector<FileEntry> &files,
             Chunks::ByteBudget &name_room, const char *func, bool show_error);

// Writes the TOC record of an entry at the stream's position: a directory's
// child range, or a member's offset and sizes as the entry holds them. The
// result is that of the write.
bool WriteTocRecord(Stream *stream, const FileEntry &entry, uint32_t name_idx);

// Fills FileEntry::path of every entry below the directory at index, whose
// own path (or, for the root, its name) is parent_path. Only directories are
// marked visited, so none is walked twice and cycles end. Fails with a
// message naming func when a child index lies outside the table, a path
// grows past MAX_PATH_LENGTH or the paths no longer fit in name_room, from
// which every built path is taken. Needs no call stack deeper than a few
// frames, however deep the tree.
bool BuildPath(std::vector<FileEntry> &files, size_t index, const std::string &parent_path,
               std::vector<bool> &visited, Chunks::ByteBudget &name_room, const char *func);

} // namespace EntryTable

#endif
