/*
 * Loads a package archive into memory tables and serves its members: lookup by path, extraction to
 * a folder or a buffer, replacement, visiting, comparison and debug dumps. LoadFromFile walks the
 * chunk chain and reads the shared name table, the top-level entry table (EntryTable turns it into
 * paths) and each sub-archive's own string and member tables into fshds. table_room and name_room
 * cap how much memory those tables and copied names may claim, measured against the file's size.
 * Member bytes come through GetStoredBytes, which prefers an entry's replacement bytes over the
 * file. Replacing a compressed member of the archive queues its deflate in the background;
 * extraction, comparison and the offset dump first call FinishDeflates so finished results land in
 * the entries, and Reset drops whatever is still pending.
 */
#include "ApkFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <new>

#include "DeflateQueue.h"
#include "EntryTable.h"
#include "FileStream.h"
#include "OutputFolder.h"
#include "Utils.h"
#include "debug.h"

namespace
{

// The function signatures used as prefixes of the messages each routine prints, so the text names
// the routine that failed.
const char *const FUNC_LOAD = "virtual bool ApkFile::LoadFromFile(const string&, bool)";
const char *const FUNC_READ_STRINGS =
    "bool ApkFile::ReadStrings(uint64_t, std::vector<std::basic_string<char> >&, bool)";
const char *const FUNC_READ_FSHD = "bool ApkFile::ReadFshd(const FSLSEntry&, Fshd&, bool)";
const char *const FUNC_BUILD_PATH = "bool ApkFile::BuildPath(size_t, const string&, std::vector<bool>&)";
const char *const FUNC_EXTRACT_FILE =
    "bool ApkFile::ExtractFile(const FileEntry&, const string&, const string&, const string&) const";
const char *const FUNC_DO_REPLACE = "bool ApkFile::DoReplaceFile(FileEntry&, const uint8_t*, size_t)";

// A replacement that could not be compressed, at once or in the background.
void report_compress_failure()
{
    // Shared by the synchronous compression path in DoReplaceFile and by the background path in
    // FinishDeflates, so both report a failure with the same text.
    DebugPrintf("%s: weird, zlib compress failed.\n", FUNC_DO_REPLACE);
}

// deflate cannot shrink data by more than about 1032 to 1, so a compressed
// member claiming a larger expansion of its stored bytes is damaged.
const uint64_t MAX_INFLATE_RATIO = 1040;
// Headroom for small members: a tiny compressed stream can still inflate to a few kilobytes,
// beyond what the ratio alone allows.
const uint64_t MAX_INFLATE_SLACK = 4096;

// Both sizes must fit 32 bits because they are passed to Utils::UncompressZlib as uint32_t.
// Example: 100 compressed bytes allow at most 100 * 1040 + 4096 = 108096 inflated bytes, so a
// claim of 200000 is refused before anything is allocated.
bool inflated_size_possible(uint64_t size, uint64_t compressed_size)
{
    if (size > UINT32_MAX || compressed_size > UINT32_MAX)
        return false;
    return size <= compressed_size * MAX_INFLATE_RATIO + MAX_INFLATE_SLACK;
}

// A path as it can be shown on one line: control bytes as \xNN.
std::string printable(const std::string &s)
{
    std::string out;
    for (unsigned char c : s)
    {
        // Only bytes below 0x20 are escaped, so "a\nb" becomes "a\x0Ab"; DEL and bytes of 0x80 and
        // above pass through unchanged.
        if (c < 0x20)
        {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\x%02X", c);
            out += buf;
        }
        else
        {
            out += (char)c;
        }
    }
    return out;
}

// A copy of the bytes in a new[] buffer, or null when it cannot be had.
uint8_t *copy_bytes(const uint8_t *data, uint64_t size)
{
    // Keeps size + 1 representable as size_t on 32-bit builds, where a 64-bit size could otherwise
    // be truncated by new[].
    if (size > SIZE_MAX - 1)
        return nullptr;
    // A zero size still allocates one byte, so a non-null result always means success and the
    // caller can delete[] it in every case.
    uint8_t *copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (copy && size)
        memcpy(copy, data, size);
    return copy;
}

// An empty filter passes every entry; otherwise the filter is matched as a suffix of the entry's
// name, not of its path.
bool passes_filter(const FileEntry &e, const std::string &filter)
{
    return filter.empty() || Utils::EndsWith(e.name, filter, false);
}

} // namespace

// A buffer kept from one member to the next, so that an extraction does not
// map and fault in fresh memory for every member. It never stays more than
// SLACK bytes larger than the member at hand needs.
class ApkScratch
{
public:
    ApkScratch() {}
    ~ApkScratch() { delete[] buf; }
    ApkScratch(const ApkScratch &) = delete;
    ApkScratch &operator=(const ApkScratch &) = delete;

    // At least n bytes, or null when they cannot be had.
    uint8_t *Get(uint64_t n)
    {
        // Reuse needs the buffer to be big enough and not more than SLACK too big. Example: with
        // 100 MiB held, a 50 MiB request leaves 50 MiB spare, above the 32 MiB slack, so the old
        // buffer is freed and a 50 MiB one allocated.
        if (buf && n <= cap && cap - n <= SLACK)
            return buf;
        // Earlier contents are not kept: a reallocation hands back fresh, uninitialised bytes.
        delete[] buf;
        buf = n <= SIZE_MAX - 1 ? new (std::nothrow) uint8_t[n ? n : 1] : nullptr;
        // cap becomes the requested size, not anything larger, so the slack rule is measured from
        // the request that caused the allocation.
        cap = buf ? n : 0;
        return buf;
    }

    // Hands the buffer, a new[] array, over to the caller.
    uint8_t *Release()
    {
        // The scratch forgets the buffer, so its destructor will not free it; the caller must
        // delete[] it.
        uint8_t *b = buf;
        buf = nullptr;
        cap = 0;
        return b;
    }

private:
    static const uint64_t SLACK = 32ULL << 20;
    uint8_t *buf = nullptr;
    uint64_t cap = 0;
};

// Two separate buffers because inflation reads from the stored bytes while it writes the inflated
// ones, so one buffer could not serve both.
struct ApkExtractBuffers
{
    ApkScratch stored;     // a member's bytes as the archive holds them
    ApkScratch inflated;   // a compressed member's bytes after inflation
};

// ---- FileEntry --------------------------------------------------------------

FileEntry::~FileEntry()
{
    delete[] new_data;
}

// Everything except the replacement bytes is copied member by member; the replacement bytes get a
// buffer of their own so the two entries never free the same array.
FileEntry::FileEntry(const FileEntry &other)
    : attributes(other.attributes), name(other.name), pack_idx(other.pack_idx), path(other.path),
      offset(other.offset), size(other.size), compressed_size(other.compressed_size),
      first_child(other.first_child), child_count(other.child_count)
{
    // A constructor has no result to fail with: replacement bytes that
    // cannot be copied end the program through its out-of-memory handler
    // rather than leaving a copy that silently lost them.
    if (other.new_data)
    {
        new_data = copy_bytes(other.new_data, other.StoredSize());
        if (!new_data)
            throw std::bad_alloc();
    }
}

// Takes over the replacement buffer and clears it in the source, so only one entry owns and frees
// it.
FileEntry::FileEntry(FileEntry &&other) noexcept
    : attributes(other.attributes), name(std::move(other.name)), pack_idx(other.pack_idx),
      path(std::move(other.path)), offset(other.offset), size(other.size),
      compressed_size(other.compressed_size), first_child(other.first_child),
      child_count(other.child_count), new_data(other.new_data)
{
    other.new_data = nullptr;
}

FileEntry &FileEntry::operator=(const FileEntry &other)
{
    if (this != &other)
    {
        // Copying into a temporary first means an allocation failure throws before *this has
        // changed; the move then cannot fail.
        FileEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FileEntry &FileEntry::operator=(FileEntry &&other) noexcept
{
    if (this != &other)
    {
        // The entry's own replacement buffer is freed before it adopts the other's, which is then
        // cleared in the source.
        delete[] new_data;
        attributes = other.attributes;
        name = std::move(other.name);
        pack_idx = other.pack_idx;
        path = std::move(other.path);
        offset = other.offset;
        size = other.size;
        compressed_size = other.compressed_size;
        first_child = other.first_child;
        child_count = other.child_count;
        new_data = other.new_data;
        other.new_data = nullptr;
    }
    return *this;
}

// ---- Loading ----------------------------------------------------------------

ApkFile::ApkFile()
{
    big_endian = false;
}

ApkFile::~ApkFile()
{
    Reset();
}

void ApkFile::Reset()
{
    // Pending deflates hold addresses of entries in files and fshds, so they are dropped before
    // those tables are cleared.
    DropDeflates();
    delete stream;
    stream = nullptr;
    files.clear();
    fshds.clear();
    names.clear();
    header_tag = 0xFFFFFFFF;
    fsls_offset = 0;
    loaded = false;
    // Both allowances fall to zero until LoadFromFile sizes them from the next file.
    table_room.Reset(0);
    name_room.Reset(0);
}

bool ApkFile::ReadStrings(uint64_t position, std::vector<std::string> &list, bool show_error)
{
    // Every string table of one file draws on the same table_room, so sub-archives whose tables
    // point at the same bytes cannot together hold more strings than the file has bytes.
    Chunks::StringsResult r = Chunks::ReadStrings(stream, position, list, EntryTable::MAX_PATH_LENGTH, &table_room);
    if (r.Ok())
        return true;
    if (!show_error)
        return false;
    switch (r.failure)
    {
    case Chunks::StringsFailure::SeekToTable:
        DebugPrintf("%s: Early end of file (2).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::Signature:
        DebugPrintf("%s: Invalid GENESTRT signature.\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::OffsetTable:
        DebugPrintf("%s: Early end of file (3).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::SeekToString:
        DebugPrintf("%s: Early end of file (4).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::StringByte:
        DebugPrintf("%s: Early end of file (5).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::TooLong:
        DebugPrintf("%s: String 0x%x is too long.\n", FUNC_READ_STRINGS, r.index);
        break;
    case Chunks::StringsFailure::OverBudget:
        DebugPrintf("%s: Strings larger than the file (string 0x%x).\n", FUNC_READ_STRINGS, r.index);
        break;
    // The Header case prints nothing, and None cannot reach this switch because Ok returned
    // earlier.
    case Chunks::StringsFailure::Header:
    case Chunks::StringsFailure::None:
        break;
    }
    return false;
}

void ApkFile::BuildNamesTable(const std::vector<std::string> &list, NameMap &map)
{
    Chunks::BuildNamesTable(list, map);
}

bool ApkFile::WriteNamesTable(FileStream *out, const std::vector<std::string> &list, const NameMap &map)
{
    return Chunks::WriteNamesTable(out, list, map);
}

bool ApkFile::LoadFromFile(const std::string &path, bool show_error)
{
    Reset();

    // Any earlier stream was deleted by Reset, so the archive holds at most one open file.
    stream = new (std::nothrow) FileStream("rb");
    if (!stream || !stream->LoadFromFile(path, show_error))
        return false;

    const uint64_t file_size = stream->GetSize();
    // table_room starts at the file size; name_room comes from EntryTable, which decides how much
    // memory copied names may take for this size.
    table_room.Reset(file_size);
    name_room = EntryTable::NameBudget(file_size);

    ENDILTLEHeader endil;
    if (!stream->Read(&endil, sizeof(endil)))
        return false;
    if (!ChunkSignatureIs(endil.signature, "ENDILTLE"))
    {
        if (show_error)
            DebugPrintf("%s: Invalid ENDILTLE signature.\n", FUNC_LOAD);
        return false;
    }

    PACKHEDRHeader hedr;
    if (!stream->Read(&hedr, sizeof(hedr)))
        return false;
    if (!ChunkSignatureIs(hedr.signature, "PACKHEDR"))
    {
        if (show_error)
            DebugPrintf("%s: Invalid PACKHEDR signature.\n", FUNC_LOAD);
        return false;
    }
    // The ident and tag are kept only to be compared by operator==.
    header_tag = val32(hedr.header_tag);
    memcpy(header_ident, hedr.header_ident, sizeof(header_ident));

    uint64_t toc_pos = stream->Tell();
    PACKTOCHeader toc;
    if (!stream->Read(&toc, sizeof(toc)))
        return false;
    if (!ChunkSignatureIs(toc.signature, "PACKTOC "))
    {
        if (show_error)
            DebugPrintf("%s: Invalid PACKTOC signature.\n", FUNC_LOAD);
        return false;
    }

    // The PACKFSLS chunk starts directly after the TOC chunk: its header position plus its 16
    // header bytes plus its size. Example: a TOC at 0x40 with size 0x1F0 puts the FSLS chunk at
    // 0x240.
    fsls_offset = toc_pos + 16 + val32(toc.size);
    if (!stream->Seek((int64_t)fsls_offset, 0))
    {
        if (show_error)
            DebugPrintf("%s: Early end of file.\n", FUNC_LOAD);
        return false;
    }

    PACKFSLSHeader fsls;
    if (!stream->Read(&fsls, sizeof(fsls)))
        return false;
    if (!ChunkSignatureIs(fsls.signature, "PACKFSLS"))
    {
        if (show_error)
            DebugPrintf("%s: Invalid PACKFSLS signature.\n", FUNC_LOAD);
        return false;
    }

    // The name table follows the FSLS chunk and must be read before the TOC entries, which refer
    // to names by index.
    if (!ReadStrings(fsls_offset + 16 + val32(fsls.size), names, show_error))
        return false;

    // Back to the TOC entries, which start 32 bytes into the TOC chunk; the name read above moved
    // the stream away.
    if (!stream->Seek((int64_t)(toc_pos + 32), 0))
        return false;
    if (!EntryTable::ReadToc(stream, val32(toc.count), names, files, name_room, FUNC_LOAD, show_error))
        return false;

    if (!BuildPaths())
    {
        if (show_error)
            DebugPrintf("%s: Failed to create paths.\n", FUNC_LOAD);
        return false;
    }

    if (!stream->Seek((int64_t)(fsls_offset + 32), 0))
        return false;
    // The sub-archive records grow one by one as well: a count larger than
    // the file can hold fails at the first record that cannot be read.
    uint32_t fsls_count = val32(fsls.count);
    // Bounds the reservation by what the rest of the file can hold, so a huge count cannot reserve
    // memory before any record has been read.
    uint64_t room = file_size - stream->Tell();
    fshds.reserve((size_t)std::min<uint64_t>(fsls_count, room / sizeof(FSLSEntry)));

    for (uint32_t i = 0; i < fsls_count; i++)
    {
        FSLSEntry rec;
        if (!stream->Read(&rec, sizeof(rec)))
        {
            if (show_error)
                DebugPrintf("%s: failed to read fsls entry.\n", FUNC_LOAD);
            return false;
        }
        // Each record's copy of its name is drawn from the allowance of the
        // entry names; an index out of range is ReadFshd's to report.
        uint32_t name_idx = val32(rec.name_idx);
        // ReadFshd copies this name into the sub-archive's record, so its length is charged to the
        // name allowance first.
        if (name_idx < names.size() && !name_room.Take(names[name_idx].size()))
        {
            if (show_error)
                DebugPrintf("%s: Sub-archive names take more memory than the file allows (entry 0x%x).\n",
                            FUNC_LOAD, i);
            return false;
        }
        // ReadFshd seeks elsewhere in the file, so the position of the next FSLS record is saved
        // here and restored after it.
        uint64_t next = stream->Tell();
        fshds.emplace_back();
        if (!ReadFshd(rec, fshds.back(), show_error))
            return false;
        stream->Seek((int64_t)next, 0);
    }

    // loaded is set only when every chunk and every sub-archive table was read.
    loaded = true;
    return true;
}

// Reads one sub-archive: its ENDILTLE and PACKFSHD headers at the record's offset, its own string
// table, then its member records, whose offsets count from the sub-archive's start.
bool ApkFile::ReadFshd(const FSLSEntry &entry, Fshd &out, bool show_error)
{
    uint32_t name_idx = val32(entry.name_idx);
    if (name_idx >= names.size())
    {
        if (show_error)
            DebugPrintf("%s: fsls name idx 0x%x out of bounds.\n", FUNC_READ_FSHD, name_idx);
        return false;
    }
    out.name = names[name_idx];
    out.pack_idx = val32(entry.pack_idx);

    uint64_t start = val64(entry.offset);
    // Offsets above INT64_MAX cannot be passed to Seek as a signed value and fail as an early end
    // of file.
    if (start > (uint64_t)INT64_MAX || !stream->Seek((int64_t)start, 0))
    {
        if (show_error)
            DebugPrintf("%s: premature end of file.\n", FUNC_READ_FSHD);
        return false;
    }

    ENDILTLEHeader endil;
    if (!stream->Read(&endil, sizeof(endil)))
        return false;
    if (!ChunkSignatureIs(endil.signature, "ENDILTLE"))
    {
        if (show_error)
            DebugPrintf("%s: Invalid ENDILTLE signature.\n", FUNC_READ_FSHD);
        return false;
    }

    PACKFSHDHeader hdr;
    if (!stream->Read(&hdr, sizeof(hdr)))
        return false;
    if (!ChunkSignatureIs(hdr.signature, "PACKFSHD"))
    {
        if (show_error)
            DebugPrintf("%s: Invalid PACKFSHD signature.\n", FUNC_READ_FSHD);
        return false;
    }

    // The sub-archive's strings follow its PACKFSHD chunk, at its start plus the 32 bytes of the
    // two headers plus the chunk's size.
    if (!ReadStrings(start + 32 + val32(hdr.size), out.names, show_error))
        return false;

    // Member records start 64 bytes into the sub-archive.
    if (!stream->Seek((int64_t)(start + 64), 0))
        return false;
    uint32_t count = val32(hdr.count);
    if (count == 0)
        return true;
    // The reservation is also bounded by what table_room has left, since each record read below is
    // charged to it.
    uint64_t room = std::min<uint64_t>(stream->GetSize() - stream->Tell(), table_room.Left());
    out.files.reserve((size_t)std::min<uint64_t>(count, room / sizeof(FSHDEntry)));

    for (uint32_t i = 0; i < count; i++)
    {
        // Records that the file has no room left for, because other
        // sub-archives' tables have claimed it, cannot be read either.
        FSHDEntry rec;
        if (!table_room.Take(sizeof(rec)) || !stream->Read(&rec, sizeof(rec)))
        {
            if (show_error)
                DebugPrintf("%s: Premature end of file (2).\n", FUNC_READ_FSHD);
            return false;
        }

        uint32_t idx = val32(rec.name_idx);
        if (idx >= out.names.size())
        {
            if (show_error)
                DebugPrintf("%s: name idx %x out of bounds.\n", FUNC_READ_FSHD, idx);
            return false;
        }
        // Any flags other than 2 only warn; the record is still read.
        if (val32(rec.flags) != 2)
            DebugPrintf("%s: warning, flags != 2.\n", FUNC_READ_FSHD);

        // The path and the name after its last separator are copied.
        const std::string &path = out.names[idx];
        std::string name = Utils::GetFileNameString(path);
        // Both the path and its last component are copied into the entry, so both lengths are
        // charged to the name allowance.
        if (!name_room.Take(path.size() + name.size()))
        {
            if (show_error)
                DebugPrintf("%s: Member names take more memory than the file allows (member 0x%x).\n",
                            FUNC_READ_FSHD, i);
            return false;
        }

        FileEntry e;
        e.size = val64(rec.size);
        e.compressed_size = val64(rec.compressed_size);
        // Sub-archive member offsets are relative to the sub-archive's start and become absolute
        // here.
        e.offset = start + val64(rec.offset);
        e.path = path;
        e.name = std::move(name);
        // A nonzero compressed size alone marks a member as compressed.
        e.attributes = e.compressed_size != 0 ? APK_ATTR_COMPRESSED : APK_ATTR_STORED;
        out.files.push_back(std::move(e));
    }
    return true;
}

bool ApkFile::BuildPaths()
{
    // The first entry is the root directory; an empty table or a root that is not a directory
    // fails the load.
    if (files.empty() || !files[0].IsDirectory())
        return false;
    // visited lets EntryTable::BuildPath detect an entry reached twice, so a table whose children
    // loop back cannot recurse forever.
    std::vector<bool> visited(files.size(), false);
    return BuildPath(0, files[0].name, visited);
}

bool ApkFile::BuildPath(size_t index, const std::string &parent_path, std::vector<bool> &visited)
{
    return EntryTable::BuildPath(files, index, parent_path, visited, name_room, FUNC_BUILD_PATH);
}

// ---- Members ----------------------------------------------------------------

const FileEntry *ApkFile::FindMember(const std::string &member_path) const
{
    // A path of the form "sub:path" selects a sub-archive by name at the first colon. Example:
    // "data:/a/b.txt" searches sub-archive "data" for "a/b.txt"; without a colon the top-level
    // table is searched.
    size_t colon = member_path.find(':');
    const std::vector<FileEntry> *table = &files;
    std::string path = member_path;

    if (colon != std::string::npos)
    {
        std::string sub = member_path.substr(0, colon);
        path = member_path.substr(colon + 1);
        table = nullptr;
        for (const Fshd &f : fshds)
        {
            if (f.name == sub)
            {
                table = &f.files;
                break;
            }
        }
        // An unknown sub-archive name finds nothing rather than falling back to the top-level
        // table.
        if (!table)
            return nullptr;
    }

    // One leading slash is dropped, because stored paths have none.
    if (!path.empty() && path[0] == '/')
        path.erase(0, 1);

    // Directories never match; the scan returns the first file whose whole path is equal.
    for (const FileEntry &e : *table)
    {
        if (!e.IsDirectory() && e.path == path)
            return &e;
    }
    return nullptr;
}

FileEntry *ApkFile::FindMember(const std::string &member_path)
{
    // The tables belong to this non-const archive, so removing const from the found entry is sound
    // here.
    return const_cast<FileEntry *>(static_cast<const ApkFile *>(this)->FindMember(member_path));
}

ApkFile::StoredFailure ApkFile::SeekStored(const FileEntry &entry, FileStream *from) const
{
    // An offset beyond INT64_MAX, a missing stream or a failed seek is a seek failure; a member
    // running past the end of the file is a read failure.
    if (!from || entry.offset > (uint64_t)INT64_MAX || !from->Seek((int64_t)entry.offset, 0))
        return StoredFailure::Seek;
    uint64_t total = from->GetSize();
    uint64_t n = entry.StoredSize();
    // Written as n > total - offset so that offset + n cannot wrap around for huge values.
    if (entry.offset > total || n > total - entry.offset)
        return StoredFailure::Read;
    return StoredFailure::None;
}

const uint8_t *ApkFile::GetStoredBytes(const FileEntry &entry, FileStream *from, ApkScratch &scratch,
                                       StoredFailure *why) const
{
    *why = StoredFailure::None;
    // Replacement bytes win over the file and need no stream at all, which is how members replaced
    // in memory are read.
    if (entry.new_data)
        return entry.new_data;
    *why = SeekStored(entry, from);
    if (*why != StoredFailure::None)
        return nullptr;
    uint64_t n = entry.StoredSize();
    // The returned pointer is the scratch buffer, valid only until that scratch's next Get or its
    // destruction.
    uint8_t *buf = scratch.Get(n);
    // A zero-byte member skips the read but still returns the non-null scratch buffer.
    if (!buf || (n && !from->Read(buf, n)))
    {
        *why = StoredFailure::Read;
        return nullptr;
    }
    return buf;
}

bool ApkFile::ExtractFile(const FileEntry &entry, const std::string &out_dir, const std::string &fshd_name,
                          const std::string &filter) const
{
    // Pending background deflates are applied first so the entry's replacement bytes are complete.
    FinishDeflates();
    OutputFolder out(out_dir);
    ApkExtractBuffers buffers;
    return ExtractEntry(entry, out, buffers, fshd_name, filter);
}

bool ApkFile::ExtractEntry(const FileEntry &entry, OutputFolder &out, ApkExtractBuffers &buffers,
                           const std::string &fshd_name, const std::string &filter) const
{
    if (!stream)
        return false;

    // What lands below the output folder: a sub-archive's members go into
    // a folder named after it.
    std::string relative = fshd_name.empty() ? entry.path : Utils::MakePathString(fshd_name, entry.path);

    // The message is printed before the filter check, so entries skipped by the filter are listed
    // too.
    UserPrintf("Extracting %s...\n", entry.path.c_str());

    // Directories are only made when there is no filter; files must pass it.
    bool writes = entry.IsDirectory() ? filter.empty() : passes_filter(entry, filter);
    if (!writes)
        return true;

    // Checked before anything is created, so a path that would climb out of the output folder
    // writes nothing.
    if (!OutputFolder::IsSafeRelative(relative))
    {
        DebugPrintf("%s: Refused %s: its path would leave the output folder.\n", FUNC_EXTRACT_FILE,
                    printable(relative).c_str());
        return false;
    }

    if (entry.IsDirectory())
    {
        out.MakeDir(relative);
        return true;
    }

    StoredFailure why;
    const uint8_t *src = GetStoredBytes(entry, stream, buffers.stored, &why);
    if (!src)
    {
        if (why == StoredFailure::Seek)
            DebugPrintf("%s: Failed to seek (file %s).\n", FUNC_EXTRACT_FILE, entry.path.c_str());
        else
            DebugPrintf("%s: Failed to read file %s.\n", FUNC_EXTRACT_FILE, entry.path.c_str());
        return false;
    }

    if (!entry.IsCompressed())
        return out.WriteFile(relative, src, entry.size);

    bool ok = false;
    // The claimed size is checked against the compressed size before a buffer of that size is
    // requested.
    uint8_t *dst = inflated_size_possible(entry.size, entry.compressed_size) ? buffers.inflated.Get(entry.size)
                                                                              : nullptr;
    if (dst)
    {
        // The cast is exact because inflated_size_possible has limited size to 32 bits;
        // UncompressZlib receives the capacity and reports the bytes it produced.
        uint32_t produced = (uint32_t)entry.size;
        // A stream that ends early gives a short file: a failure too.
        if (Utils::UncompressZlib(dst, &produced, src, (uint32_t)entry.compressed_size, 15) &&
            produced == entry.size)
        {
            ok = out.WriteFile(relative, dst, produced);
        }
    }
    if (!ok)
        DebugPrintf("%s: Failed to write compressed file %s\n", FUNC_EXTRACT_FILE, entry.path.c_str());
    return ok;
}

bool ApkFile::Extract(const std::string &out_dir, const std::string &filter) const
{
    FinishDeflates();
    OutputFolder out(out_dir);
    ApkExtractBuffers buffers;
    // Top-level members first, then every sub-archive's members in table order, all sharing the
    // same scratch buffers; the first failure stops the walk.
    for (const FileEntry &e : files)
    {
        if (!ExtractEntry(e, out, buffers, "", filter))
            return false;
    }
    for (const Fshd &f : fshds)
    {
        for (const FileEntry &e : f.files)
        {
            if (!ExtractEntry(e, out, buffers, f.name, filter))
                return false;
        }
    }
    return true;
}

uint8_t *ApkFile::Extract(const std::string &member_path, uint64_t *size) const
{
    const FileEntry *e = FindMember(member_path);
    return e ? Extract(*e, size) : nullptr;
}

uint8_t *ApkFile::Extract(const FileEntry &member, uint64_t *size) const
{
    // The entry must lie inside one of this archive's tables, by address; a copy of an entry or
    // one from another archive is refused.
    if (member.IsDirectory() || !OwnsEntry(member))
        return nullptr;
    const FileEntry *e = &member;
    // Only this entry's pending deflate is waited for, not those of other members.
    FinishDeflates(e);

    *size = e->size;
    // *size is set above even for the failures that follow.
    if (!stream && !e->new_data)
        return nullptr;

    StoredFailure why;
    if (e->IsCompressed())
    {
        if (!inflated_size_possible(e->size, e->compressed_size))
            return nullptr;
        ApkScratch stored;
        const uint8_t *src = GetStoredBytes(*e, stream, stored, &why);
        // The caller receives this new[] buffer and must delete[] it; src may be the replacement
        // bytes when the member was replaced.
        uint8_t *buf = src ? new (std::nothrow) uint8_t[e->size ? e->size : 1] : nullptr;
        uint32_t produced = (uint32_t)e->size;
        if (buf && (!Utils::UncompressZlib(buf, &produced, src, (uint32_t)e->compressed_size, 15) ||
                    produced != e->size))
        {
            delete[] buf;
            buf = nullptr;
        }
        return buf;
    }

    // A stored member's replacement bytes are copied, so the caller's buffer stays valid even if
    // the member is replaced again.
    if (e->new_data)
        return copy_bytes(e->new_data, e->size);

    // Read straight into the buffer that the caller receives.
    ApkScratch result;
    // The scratch allocates exactly the member's size and is released to the caller, so no second
    // copy is made.
    if (!GetStoredBytes(*e, stream, result, &why))
        return nullptr;
    return result.Release();
}

bool ApkFile::Replace(const std::string &member_path, const uint8_t *data, uint64_t size)
{
    FileEntry *e = FindMember(member_path);
    if (!e)
        return false;
    return DoReplaceFile(*e, data, size);
}

bool ApkFile::Replace(const FileEntry &member, const uint8_t *data, uint64_t size)
{
    // OwnEntry maps the caller's const reference to the mutable element at the same address within
    // this archive.
    FileEntry *e = member.IsDirectory() ? nullptr : OwnEntry(member);
    if (!e)
        return false;
    return DoReplaceFile(*e, data, size);
}

bool ApkFile::Replace(const std::string &member_path, const std::string &file_path)
{
    uint64_t size;
    uint8_t *data = Utils::ReadFile(file_path, &size, true);
    if (!data)
        return false;
    // DoReplaceFile copies or compresses the data, or hands it to the deflate queue, before this
    // buffer is freed.
    bool ok = Replace(member_path, data, size);
    delete[] data;
    return ok;
}

namespace
{

// The element of the list at the entry's address; null when the entry does
// not lie in the list.
template <class List>
auto entry_in(List &list, const FileEntry &entry) -> decltype(list.data())
{
    // std::less and std::less_equal give a total order even for pointers into different arrays,
    // where the built-in comparisons would be unspecified.
    if (list.empty() || !std::less_equal<const FileEntry *>()(list.data(), &entry) ||
        !std::less<const FileEntry *>()(&entry, list.data() + list.size()))
        return nullptr;
    // Rebuilds the element's address from the list's own pointer, which has the list's constness;
    // with a non-const list this yields a mutable element.
    return list.data() + (&entry - list.data());
}

// The element at the entry's address among the archive's own table and its
// sub-archives' tables; null when it is none of them.
template <class Files, class Fshds>
auto entry_among(Files &files, Fshds &fshds, const FileEntry &entry) -> decltype(files.data())
{
    if (auto e = entry_in(files, entry))
        return e;
    for (auto &f : fshds)
    {
        if (auto e = entry_in(f.files, entry))
            return e;
    }
    return nullptr;
}

} // namespace

bool ApkFile::OwnsEntry(const FileEntry &entry) const
{
    return entry_among(files, fshds, entry) != nullptr;
}

FileEntry *ApkFile::OwnEntry(const FileEntry &entry)
{
    return entry_among(files, fshds, entry);
}

bool ApkFile::FinishDeflates(const FileEntry *only) const
{
    std::vector<PendingDeflate> finishing;
    if (only)
    {
        // Only the first pending record for that entry is taken; DoReplaceFile finishes an entry's
        // earlier record before queuing a new one, so it keeps at most one per entry.
        for (size_t i = 0; i < deflating.size(); i++)
        {
            if (deflating[i].entry == only)
            {
                finishing.push_back(deflating[i]);
                deflating.erase(deflating.begin() + i);
                break;
            }
        }
    }
    else
    {
        finishing.swap(deflating);
    }

    for (const PendingDeflate &p : finishing)
    {
        uint64_t csize = 0;
        uint8_t *comp = deflater->Take(p.ticket, &csize);
        if (!comp)
        {
            report_compress_failure();
            // The flag stays set until DropDeflates, so later calls keep returning false even when
            // their own deflates succeed.
            deflate_failed = true;
            continue;
        }
        // The finished compressed bytes replace whatever the entry held, and its sizes switch to
        // the queued input size and the compressed result size.
        delete[] p.entry->new_data;
        p.entry->new_data = comp;
        p.entry->size = p.size;
        p.entry->compressed_size = csize;
    }
    return !deflate_failed;
}

void ApkFile::DropDeflates()
{
    for (const PendingDeflate &p : deflating)
    {
        uint64_t csize;
        // Each pending result is taken and freed so the queue does not keep it.
        delete[] deflater->Take(p.ticket, &csize);
    }
    deflating.clear();
    deflate_failed = false;
}

bool ApkFile::DoReplaceFile(FileEntry &entry, const uint8_t *data, uint64_t size)
{
    // A later replacement of the same member follows the earlier one.
    FinishDeflates(&entry);

    // Only entries inside this archive's tables are queued, because the pending record keeps the
    // entry's address and FinishDeflates writes through it.
    if (entry.IsCompressed() && OwnsEntry(entry))
    {
        if (!deflater)
            deflater.reset(new (std::nothrow) DeflateQueue(9));
        uint64_t ticket = 0;
        if (!deflater || !deflater->Start(data, size, &ticket))
        {
            report_compress_failure();
            return false;
        }
        deflating.push_back({&entry, size, ticket});
        return true;
    }

    // An entry outside the archive's tables is compressed at once, at the same level, since its
    // address cannot be kept.
    if (entry.IsCompressed())
    {
        uint64_t csize;
        uint8_t *comp = Utils::CompressZlib(data, size, &csize, 9);
        if (!comp)
        {
            report_compress_failure();
            return false;
        }
        delete[] entry.new_data;
        entry.new_data = comp;
        entry.size = size;
        entry.compressed_size = csize;
        return true;
    }

    uint8_t *copy = copy_bytes(data, size);
    if (!copy)
    {
        DebugPrintf("%s: Out of memory for %" PRIu64 " bytes of %s.\n", FUNC_DO_REPLACE, size, entry.path.c_str());
        return false;
    }
    delete[] entry.new_data;
    entry.new_data = copy;
    entry.size = size;
    // A stored replacement has compressed_size 0, which keeps the entry uncompressed.
    entry.compressed_size = 0;
    return true;
}

namespace
{

// The one walk of both VisitFiles forms.
bool visit_members(const std::vector<FileEntry> &files, const std::vector<Fshd> &fshds, const std::string &filter,
                   const std::function<bool(const std::string &, const FileEntry &)> &visit)
{
    // Top-level files first, then each sub-archive's files under MemberPath; directories and
    // filtered-out entries are skipped, and a visitor returning false stops the walk.
    for (const FileEntry &e : files)
    {
        if (e.IsDirectory() || !passes_filter(e, filter))
            continue;
        if (!visit(e.path, e))
            return false;
    }
    for (const Fshd &f : fshds)
    {
        for (const FileEntry &e : f.files)
        {
            if (e.IsDirectory() || !passes_filter(e, filter))
                continue;
            if (!visit(f.MemberPath(e), e))
                return false;
        }
    }
    return true;
}

} // namespace

bool ApkFile::VisitFiles(ApkFileVisitor visitor, const std::string &filter, void *param1, void *param2,
                         void *param3) const
{
    // Both forms forward the three parameters unchanged; this one drops the entry and passes only
    // its path.
    return visit_members(files, fshds, filter, [&](const std::string &path, const FileEntry &) {
        return visitor(path, param1, param2, param3);
    });
}

bool ApkFile::VisitFiles(ApkMemberVisitor visitor, const std::string &filter, void *param1, void *param2,
                         void *param3) const
{
    return visit_members(files, fshds, filter, [&](const std::string &path, const FileEntry &member) {
        return visitor(path, member, param1, param2, param3);
    });
}

bool ApkFile::CompareFile(const FileEntry &a, const FileEntry &b, FileStream *stream_a, FileStream *stream_b) const
{
    FinishDeflates();
    if (a.attributes != b.attributes || a.name != b.name || a.path != b.path || a.pack_idx != b.pack_idx)
        return false;
    // Directories compare by their child links, not by contents.
    if (a.IsDirectory())
        return a.first_child == b.first_child && a.child_count == b.child_count;
    if (a.size != b.size || a.compressed_size != b.compressed_size)
        return false;

    // The stored bytes are compared, so for compressed members the same content compressed
    // differently counts as a difference.
    uint64_t n = a.StoredSize();
    ApkScratch buf_a, buf_b;
    StoredFailure why;
    const uint8_t *da = GetStoredBytes(a, stream_a, buf_a, &why);
    // The second member is read only if the first could be, and both must be readable for a match.
    const uint8_t *db = da ? GetStoredBytes(b, stream_b, buf_b, &why) : nullptr;
    return da && db && (n == 0 || memcmp(da, db, n) == 0);
}

bool ApkFile::operator==(const ApkFile &other) const
{
    // Archives that were never loaded, or whose load failed before the file was opened, compare
    // unequal even to themselves.
    if (!stream || !other.stream)
        return false;
    // Both sides apply their pending deflates first so replaced members are compared with their
    // new bytes.
    FinishDeflates();
    other.FinishDeflates();
    if (memcmp(header_ident, other.header_ident, sizeof(header_ident)) != 0 || header_tag != other.header_tag)
        return false;
    // Size checks run before the full name comparison; entries are then compared pairwise in table
    // order.
    if (names.size() != other.names.size() || files.size() != other.files.size() ||
        fshds.size() != other.fshds.size())
        return false;
    if (names != other.names)
        return false;
    for (size_t i = 0; i < files.size(); i++)
    {
        if (!CompareFile(files[i], other.files[i], stream, other.stream))
            return false;
    }
    for (size_t i = 0; i < fshds.size(); i++)
    {
        const Fshd &a = fshds[i];
        const Fshd &b = other.fshds[i];
        if (a.name != b.name || a.names.size() != b.names.size() || a.files.size() != b.files.size() ||
            a.pack_idx != b.pack_idx || a.names != b.names)
            return false;
        for (size_t j = 0; j < a.files.size(); j++)
        {
            if (!CompareFile(a.files[j], b.files[j], stream, other.stream))
                return false;
        }
    }
    return true;
}

void ApkFile::DebugDumpOffsets()
{
    FinishDeflates();
    // The archive's own table itself is sorted by ascending offset in place, not a copy of it.
    std::sort(files.begin(), files.end(),
              [](const FileEntry &a, const FileEntry &b) { return a.offset < b.offset; });
    for (const FileEntry &e : files)
    {
        if (!e.IsDirectory())
            DebugPrintf("%s: %" PRIx64 "\n", e.path.c_str(), e.offset);
    }
}

// Unlike VisitFiles this lists directories too, and shows sub-archive members as name:/path.
void ApkFile::DebugDumpPaths(const std::string &filter) const
{
    for (const FileEntry &e : files)
    {
        if (passes_filter(e, filter))
            DebugPrintf("%s\n", e.path.c_str());
    }
    for (const Fshd &f : fshds)
    {
        for (const FileEntry &e : f.files)
        {
            if (passes_filter(e, filter))
                DebugPrintf("%s:/%s\n", f.name.c_str(), e.path.c_str());
        }
    }
}
