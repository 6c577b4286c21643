#include "ApkFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "FileStream.h"
#include "OutputFolder.h"
#include "Utils.h"
#include "debug.h"

namespace
{

const char *const FUNC_LOAD = "virtual bool ApkFile::LoadFromFile(const string&, bool)";
const char *const FUNC_READ_STRINGS =
    "bool ApkFile::ReadStrings(uint64_t, std::vector<std::basic_string<char> >&, bool)";
const char *const FUNC_READ_FSHD = "bool ApkFile::ReadFshd(const FSLSEntry&, Fshd&, bool)";
const char *const FUNC_BUILD_PATH = "bool ApkFile::BuildPath(size_t, const string&, std::vector<bool>&)";
const char *const FUNC_EXTRACT_FILE =
    "bool ApkFile::ExtractFile(const FileEntry&, const string&, const string&, const string&) const";
const char *const FUNC_DO_REPLACE = "bool ApkFile::DoReplaceFile(FileEntry&, const uint8_t*, size_t)";

// The longest path the file system accepts. Names and paths built from the
// archive that are longer cannot name a file, and refusing them keeps a
// damaged table (a very deep directory chain, say) from growing paths
// without bound.
const uint64_t MAX_PATH_LENGTH = 4096;

// What the copied names and built paths of all entries may take, as a
// multiple of the file's size plus a fixed allowance. An intact archive
// stores every name in its pool beside a 40-byte record, so its names and
// paths stay well inside this; table records that all name one long string
// would otherwise make a small file fill the memory.
const uint64_t NAME_MEMORY_FACTOR = 4;
const uint64_t NAME_MEMORY_SLACK = 16ULL << 20;

// deflate cannot shrink data by more than about 1032 to 1, so a compressed
// member claiming a larger expansion of its stored bytes is damaged.
const uint64_t MAX_INFLATE_RATIO = 1040;
const uint64_t MAX_INFLATE_SLACK = 4096;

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
    if (size > SIZE_MAX - 1)
        return nullptr;
    uint8_t *copy = new (std::nothrow) uint8_t[size ? size : 1];
    if (copy && size)
        memcpy(copy, data, size);
    return copy;
}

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
        if (buf && n <= cap && cap - n <= SLACK)
            return buf;
        delete[] buf;
        buf = n <= SIZE_MAX - 1 ? new (std::nothrow) uint8_t[n ? n : 1] : nullptr;
        cap = buf ? n : 0;
        return buf;
    }

    // Hands the buffer, a new[] array, over to the caller.
    uint8_t *Release()
    {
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
        FileEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FileEntry &FileEntry::operator=(FileEntry &&other) noexcept
{
    if (this != &other)
    {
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
    delete stream;
    stream = nullptr;
    files.clear();
    fshds.clear();
    names.clear();
    header_tag = 0xFFFFFFFF;
    fsls_offset = 0;
    table_room.Reset(0);
    name_room.Reset(0);
}

bool ApkFile::ReadStrings(uint64_t position, std::vector<std::string> &list, bool show_error)
{
    Chunks::StringsResult r = Chunks::ReadStrings(stream, position, list, MAX_PATH_LENGTH, &table_room);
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

    stream = new (std::nothrow) FileStream("rb");
    if (!stream || !stream->LoadFromFile(path, show_error))
        return false;

    const uint64_t file_size = stream->GetSize();
    table_room.Reset(file_size);
    name_room.Reset(file_size > (UINT64_MAX - NAME_MEMORY_SLACK) / NAME_MEMORY_FACTOR
                        ? UINT64_MAX
                        : file_size * NAME_MEMORY_FACTOR + NAME_MEMORY_SLACK);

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

    if (!ReadStrings(fsls_offset + 16 + val32(fsls.size), names, show_error))
        return false;

    // The tables grow record by record: a count larger than the file can
    // hold fails at the first record that cannot be read, never sizing a
    // table beyond the file.
    if (!stream->Seek((int64_t)(toc_pos + 32), 0))
        return false;
    uint32_t toc_count = val32(toc.count);
    uint64_t room = file_size - stream->Tell();
    files.reserve((size_t)std::min<uint64_t>(toc_count, room / sizeof(TOCEntry)));

    for (uint32_t i = 0; i < toc_count; i++)
    {
        TOCEntry rec;
        if (!stream->Read(&rec, sizeof(rec)))
        {
            if (show_error)
                DebugPrintf("%s: failed to read toc entry.\n", FUNC_LOAD);
            return false;
        }

        uint32_t name_idx = val32(rec.name_idx);
        if (name_idx >= names.size())
        {
            if (show_error)
                DebugPrintf("%s: Name index out of bounds: 0x%x > 0x%zx.\n", FUNC_LOAD, name_idx, names.size());
            return false;
        }

        if (!name_room.Take(names[name_idx].size()))
        {
            if (show_error)
                DebugPrintf("%s: Entry names take more memory than the file allows (entry 0x%x).\n", FUNC_LOAD, i);
            return false;
        }

        FileEntry e;
        e.attributes = val32(rec.attributes);
        if (e.attributes != APK_ATTR_STORED && e.attributes != APK_ATTR_COMPRESSED &&
            e.attributes != APK_ATTR_DIRECTORY)
        {
            DebugPrintf("%s: warning, unrecognized attribute 0x%x.\n", FUNC_LOAD, e.attributes);
        }
        e.name = names[name_idx];
        e.pack_idx = val32(rec.pack_idx);
        if (e.IsDirectory())
        {
            uint64_t children = val64(rec.offset);
            e.first_child = (uint32_t)children;
            e.child_count = (uint32_t)(children >> 32);
        }
        else
        {
            e.offset = val64(rec.offset);
            e.size = val64(rec.size);
            e.compressed_size = val64(rec.compressed_size);
        }
        files.push_back(std::move(e));
    }

    if (!BuildPaths())
    {
        if (show_error)
            DebugPrintf("%s: Failed to create paths.\n", FUNC_LOAD);
        return false;
    }

    if (!stream->Seek((int64_t)(fsls_offset + 32), 0))
        return false;
    uint32_t fsls_count = val32(fsls.count);
    room = file_size - stream->Tell();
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
        uint64_t next = stream->Tell();
        fshds.emplace_back();
        if (!ReadFshd(rec, fshds.back(), show_error))
            return false;
        stream->Seek((int64_t)next, 0);
    }

    return true;
}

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

    if (!ReadStrings(start + 32 + val32(hdr.size), out.names, show_error))
        return false;

    if (!stream->Seek((int64_t)(start + 64), 0))
        return false;
    uint32_t count = val32(hdr.count);
    if (count == 0)
        return true;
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
        if (val32(rec.flags) != 2)
            DebugPrintf("%s: warning, flags != 2.\n", FUNC_READ_FSHD);

        // The path and the name after its last separator are copied.
        const std::string &path = out.names[idx];
        std::string name = Utils::GetFileNameString(path);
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
        e.offset = start + val64(rec.offset);
        e.path = path;
        e.name = std::move(name);
        e.attributes = e.compressed_size != 0 ? APK_ATTR_COMPRESSED : APK_ATTR_STORED;
        out.files.push_back(std::move(e));
    }
    return true;
}

bool ApkFile::BuildPaths()
{
    if (files.empty() || !files[0].IsDirectory())
        return false;
    std::vector<bool> visited(files.size(), false);
    return BuildPath(0, files[0].name, visited);
}

// Walks the tree below one directory depth-first, in the order a recursive
// walk would take, with an explicit stack so that no chain of directories is
// deep enough to exhaust the call stack.
bool ApkFile::BuildPath(size_t index, const std::string &parent_path, std::vector<bool> &visited)
{
    struct Frame
    {
        size_t dir;         // the directory whose children are walked
        uint32_t next;      // next child index
        uint32_t end;
    };

    std::vector<Frame> stack;
    auto enter = [&](size_t dir) {
        visited[dir] = true;
        uint32_t first = files[dir].first_child;
        uint32_t end = first + files[dir].child_count;   // 32-bit, may wrap
        if (first < end)
            stack.push_back({dir, first, end});
    };

    enter(index);
    while (!stack.empty())
    {
        Frame &top = stack.back();
        if (top.next >= top.end)
        {
            stack.pop_back();
            continue;
        }

        size_t dir = top.dir;
        uint32_t j = top.next++;
        if (j >= files.size())
        {
            DebugPrintf("%s: Index out of bounds (0x%zx/0x%zx).\n", FUNC_BUILD_PATH, (size_t)j, files.size());
            return false;
        }
        if (visited[j])
            continue;

        const std::string &parent = dir == index ? parent_path : files[dir].path;
        files[j].path = Utils::MakePathString(parent, files[j].name);
        if (files[j].path.size() > MAX_PATH_LENGTH)
        {
            DebugPrintf("%s: Path of entry 0x%zx is too long.\n", FUNC_BUILD_PATH, (size_t)j);
            return false;
        }
        if (!name_room.Take(files[j].path.size()))
        {
            DebugPrintf("%s: Paths take more memory than the file allows (entry 0x%zx).\n", FUNC_BUILD_PATH,
                        (size_t)j);
            return false;
        }
        if (files[j].IsDirectory())
            enter(j);   // may move the stack; top is not used again here
    }
    return true;
}

// ---- Members ----------------------------------------------------------------

const FileEntry *ApkFile::FindMember(const std::string &member_path) const
{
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
        if (!table)
            return nullptr;
    }

    if (!path.empty() && path[0] == '/')
        path.erase(0, 1);

    for (const FileEntry &e : *table)
    {
        if (!e.IsDirectory() && e.path == path)
            return &e;
    }
    return nullptr;
}

FileEntry *ApkFile::FindMember(const std::string &member_path)
{
    return const_cast<FileEntry *>(static_cast<const ApkFile *>(this)->FindMember(member_path));
}

ApkFile::StoredFailure ApkFile::SeekStored(const FileEntry &entry, FileStream *from) const
{
    if (!from || entry.offset > (uint64_t)INT64_MAX || !from->Seek((int64_t)entry.offset, 0))
        return StoredFailure::Seek;
    uint64_t total = from->GetSize();
    uint64_t n = entry.StoredSize();
    if (entry.offset > total || n > total - entry.offset)
        return StoredFailure::Read;
    return StoredFailure::None;
}

const uint8_t *ApkFile::GetStoredBytes(const FileEntry &entry, FileStream *from, ApkScratch &scratch,
                                       StoredFailure *why) const
{
    *why = StoredFailure::None;
    if (entry.new_data)
        return entry.new_data;
    *why = SeekStored(entry, from);
    if (*why != StoredFailure::None)
        return nullptr;
    uint64_t n = entry.StoredSize();
    uint8_t *buf = scratch.Get(n);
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

    UserPrintf("Extracting %s...\n", entry.path.c_str());

    bool writes = entry.IsDirectory() ? filter.empty() : passes_filter(entry, filter);
    if (!writes)
        return true;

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
    uint8_t *dst = inflated_size_possible(entry.size, entry.compressed_size) ? buffers.inflated.Get(entry.size)
                                                                              : nullptr;
    if (dst)
    {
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
    OutputFolder out(out_dir);
    ApkExtractBuffers buffers;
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
    if (!e)
        return nullptr;

    *size = e->size;
    if (!stream && !e->new_data)
        return nullptr;

    StoredFailure why;
    if (e->IsCompressed())
    {
        if (!inflated_size_possible(e->size, e->compressed_size))
            return nullptr;
        ApkScratch stored;
        const uint8_t *src = GetStoredBytes(*e, stream, stored, &why);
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

    if (e->new_data)
        return copy_bytes(e->new_data, e->size);

    // Read straight into the buffer that the caller receives.
    ApkScratch result;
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

bool ApkFile::Replace(const std::string &member_path, const std::string &file_path)
{
    uint64_t size;
    uint8_t *data = Utils::ReadFile(file_path, &size, true);
    if (!data)
        return false;
    bool ok = Replace(member_path, data, size);
    delete[] data;
    return ok;
}

bool ApkFile::DoReplaceFile(FileEntry &entry, const uint8_t *data, uint64_t size)
{
    if (entry.IsCompressed())
    {
        uint64_t csize;
        uint8_t *comp = Utils::CompressZlib(data, size, &csize, 9);
        if (!comp)
        {
            DebugPrintf("%s: weird, zlib compress failed.\n", FUNC_DO_REPLACE);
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
    entry.compressed_size = 0;
    return true;
}

bool ApkFile::VisitFiles(ApkFileVisitor visitor, const std::string &filter, void *param1, void *param2,
                         void *param3) const
{
    for (const FileEntry &e : files)
    {
        if (e.IsDirectory() || !passes_filter(e, filter))
            continue;
        if (!visitor(e.path, param1, param2, param3))
            return false;
    }
    for (const Fshd &f : fshds)
    {
        for (const FileEntry &e : f.files)
        {
            if (e.IsDirectory() || !passes_filter(e, filter))
                continue;
            if (!visitor(f.name + ":/" + e.path, param1, param2, param3))
                return false;
        }
    }
    return true;
}

bool ApkFile::CompareFile(const FileEntry &a, const FileEntry &b, FileStream *stream_a, FileStream *stream_b) const
{
    if (a.attributes != b.attributes || a.name != b.name || a.path != b.path || a.pack_idx != b.pack_idx)
        return false;
    if (a.IsDirectory())
        return a.first_child == b.first_child && a.child_count == b.child_count;
    if (a.size != b.size || a.compressed_size != b.compressed_size)
        return false;

    uint64_t n = a.StoredSize();
    ApkScratch buf_a, buf_b;
    StoredFailure why;
    const uint8_t *da = GetStoredBytes(a, stream_a, buf_a, &why);
    const uint8_t *db = da ? GetStoredBytes(b, stream_b, buf_b, &why) : nullptr;
    return da && db && (n == 0 || memcmp(da, db, n) == 0);
}

bool ApkFile::operator==(const ApkFile &other) const
{
    if (!stream || !other.stream)
        return false;
    if (memcmp(header_ident, other.header_ident, sizeof(header_ident)) != 0 || header_tag != other.header_tag)
        return false;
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
    std::sort(files.begin(), files.end(),
              [](const FileEntry &a, const FileEntry &b) { return a.offset < b.offset; });
    for (const FileEntry &e : files)
    {
        if (!e.IsDirectory())
            DebugPrintf("%s: %" PRIx64 "\n", e.path.c_str(), e.offset);
    }
}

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
