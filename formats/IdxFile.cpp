/*
 * Reads and writes an index made of an ENDILTLE header, PACKHEDR pack headers, a PACKTOC chunk of
 * file entries, and a PACKFSLS chunk of sub-archive records followed by a string table of names.
 * Load fills packs, names, files and fsls, builds paths from entry 0 and charges copied names
 * against name_room, a budget sized from the input. Save writes the same layout, leaving the TOC
 * and FSLS size fields at zero until the data after them is written, then seeks back to patch
 * them. UpdateFrom refreshes one pack's entries and sub-archive records from a rewritten ApkFile,
 * pairing items by path or name and by occurrence.
 */
#include "IdxFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "EntryTable.h"
#include "FileStream.h"
#include "FixedMemoryStream.h"
#include "MemoryStream.h"
#include "debug.h"

namespace
{

// Full method signatures used as the prefix of debug messages.
const char *const FUNC_LOAD = "virtual bool IdxFile::Load(const uint8_t*, size_t)";
const char *const FUNC_SAVE = "virtual uint8_t* IdxFile::Save(size_t*)";
const char *const FUNC_UPDATE = "bool IdxFile::UpdateFrom(ApkFile*, uint32_t)";
const char *const FUNC_BUILD_PATH = "bool IdxFile::BuildPath(size_t, const string&, std::vector<bool>&)";
const char *const FUNC_READ_STRINGS =
    "bool IdxFile::ReadStrings(Stream*, uint64_t, std::vector<std::basic_string<char> >&)";

// Occurrence lists by text, so that the k-th of a repeated path or name on
// one side can be paired with the k-th on the other in one pass.
typedef std::unordered_map<std::string, std::vector<size_t>> Occurrences;

} // namespace

IdxFile::IdxFile()
{
    big_endian = false;
}

IdxFile::~IdxFile()
{
    Reset();
}

void IdxFile::Reset()
{
    packs.clear();
    names.clear();
    files.clear();
    fsls.clear();
    // The budget is emptied here; Load sets a new one sized from its input.
    name_room.Reset(0);
}

void IdxFile::BuildNamesTable(const std::vector<std::string> &list, NameMap &map)
{
    Chunks::BuildNamesTable(list, map);
}

bool IdxFile::WriteNamesTable(Stream *stream, const std::vector<std::string> &list, const NameMap &map)
{
    return Chunks::WriteNamesTable(stream, list, map);
}

bool IdxFile::ReadStrings(Stream *stream, uint64_t position, std::vector<std::string> &list)
{
    // Turns each failure kind into its own message. Every kind but None returns false, and Header
    // and TooLong print nothing.
    Chunks::StringsResult r = Chunks::ReadStrings(stream, position, list);
    switch (r.failure)
    {
    case Chunks::StringsFailure::None:
        return true;
    case Chunks::StringsFailure::SeekToTable:
        DebugPrintf("%s: Early end of file.\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::Signature:
        DebugPrintf("%s: Invalid GENESTRT signature.\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::OffsetTable:
        DebugPrintf("%s: Early end of file (2).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::SeekToString:
        DebugPrintf("%s: Early end of file (3).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::StringByte:
        DebugPrintf("%s: Early end of file (4).\n", FUNC_READ_STRINGS);
        break;
    case Chunks::StringsFailure::OverBudget:
        DebugPrintf("%s: Strings larger than the file (string 0x%x).\n", FUNC_READ_STRINGS, r.index);
        break;
    case Chunks::StringsFailure::Header:
    case Chunks::StringsFailure::TooLong:   // no length limit is asked for
        break;
    }
    return false;
}

bool IdxFile::BuildPaths()
{
    // Entry 0 must be a directory; it is the root, and its name starts every path.
    if (files.empty() || !files[0].IsDirectory())
        return false;
    // One flag per entry, handed to EntryTable::BuildPath.
    std::vector<bool> visited(files.size(), false);
    return BuildPath(0, files[0].name, visited);
}

bool IdxFile::BuildPath(size_t index, const std::string &parent_path, std::vector<bool> &visited)
{
    return EntryTable::BuildPath(files, index, parent_path, visited, name_room, FUNC_BUILD_PATH);
}

// ---- Loading ----------------------------------------------------------------

bool IdxFile::Load(const uint8_t *buf, uint64_t size)
{
    Reset();

    // The stream only reads; it never writes into the caller's buffer.
    FixedMemoryStream stream(const_cast<uint8_t *>(buf), buf ? size : 0);
    // Both ReadToc and the FSLS loop charge copied names against this budget through the same
    // object.
    name_room = EntryTable::NameBudget(stream.GetSize());

    ENDILTLEHeader endil;
    if (!stream.Read(&endil, sizeof(endil)))
        return false;
    if (!ChunkSignatureIs(endil.signature, "ENDILTLE"))
    {
        DebugPrintf("%s: Invalid ENDILTLE signature.\n", FUNC_LOAD);
        return false;
    }

    // Pack headers follow one another until the first chunk of another kind.
    for (;;)
    {
        // The position is kept so the first chunk that is not PACKHEDR can be read again as
        // PACKTOC. A short read ends the loop, and the end-of-file check below catches it.
        uint64_t pos = stream.Tell();
        PACKHEDRHeader hedr;
        if (!stream.Read(&hedr, sizeof(hedr)))
            break;
        if (!ChunkSignatureIs(hedr.signature, "PACKHEDR"))
        {
            if (!stream.Seek((int64_t)pos, 0))
                return false;
            break;
        }
        packs.push_back(hedr);
    }

    // Reached when the pack headers used up the whole input, leaving no room for PACKTOC.
    if (stream.Tell() >= stream.GetSize())
    {
        DebugPrintf("%s: premature end of file.\n", FUNC_LOAD);
        return false;
    }
    if (packs.empty())
    {
        DebugPrintf("%s: this idx has no packs, cannot handle.\n", FUNC_LOAD);
        return false;
    }

    uint64_t toc_pos = stream.Tell();
    PACKTOCHeader toc;
    if (!stream.Read(&toc, sizeof(toc)))
        return false;
    if (!ChunkSignatureIs(toc.signature, "PACKTOC "))
    {
        DebugPrintf("%s: Invalid PACKTOC signature.\n", FUNC_LOAD);
        return false;
    }

    // The size field counts bytes after the chunk's first 16. For example, a TOC at 0x40 with size
    // 0x100 puts PACKFSLS at 0x150.
    uint64_t fsls_pos = toc_pos + 16 + val32(toc.size);
    if (!stream.Seek((int64_t)fsls_pos, 0))
    {
        DebugPrintf("%s: Early end of file.\n", FUNC_LOAD);
        return false;
    }
    PACKFSLSHeader fsls_hdr;
    if (!stream.Read(&fsls_hdr, sizeof(fsls_hdr)))
        return false;
    if (!ChunkSignatureIs(fsls_hdr.signature, "PACKFSLS"))
    {
        DebugPrintf("%s: Invalid PACKFSLS signature.\n", FUNC_LOAD);
        return false;
    }

    // The string table follows the FSLS chunk by the same rule. It is read before the TOC because
    // ReadToc receives names.
    if (!ReadStrings(&stream, fsls_pos + 16 + val32(fsls_hdr.size), names))
        return false;

    // TOC entries start 32 bytes past the chunk start.
    if (!stream.Seek((int64_t)(toc_pos + 32), 0))
        return false;
    if (!EntryTable::ReadToc(&stream, val32(toc.count), names, files, name_room, FUNC_LOAD, true))
        return false;

    // Paths are built only once every entry has been read.
    if (!BuildPaths())
    {
        DebugPrintf("%s: Failed to create paths.\n", FUNC_LOAD);
        return false;
    }

    if (!stream.Seek((int64_t)(fsls_pos + 32), 0))
        return false;
    uint32_t count = val32(fsls_hdr.count);
    uint64_t room = stream.GetSize() - stream.Tell();
    // The reservation is capped by the bytes left, so a large count in a short file cannot force a
    // large allocation. The loop still fails at the first short read.
    fsls.reserve((size_t)std::min<uint64_t>(count, room / sizeof(FSLSEntry)));

    for (uint32_t i = 0; i < count; i++)
    {
        FSLSEntry rec;
        if (!stream.Read(&rec, sizeof(rec)))
        {
            DebugPrintf("%s: failed to read fsls entry.\n", FUNC_LOAD);
            return false;
        }
        uint32_t name_idx = val32(rec.name_idx);
        if (name_idx >= names.size())
        {
            DebugPrintf("%s: fsls name idx 0x%x out of bounds.\n", FUNC_LOAD, name_idx);
            return false;
        }
        // Each sub-archive name copy is charged against the same budget as the TOC names; going
        // over it fails the load.
        if (!name_room.Take(names[name_idx].size()))
        {
            DebugPrintf("%s: Sub-archive names take more memory than the file allows (entry 0x%x).\n", FUNC_LOAD,
                        i);
            return false;
        }

        Fsls f;
        f.name = names[name_idx];
        f.pack_idx = val32(rec.pack_idx);
        f.offset = val64(rec.offset);
        f.size = val64(rec.size);
        memcpy(f.md5, rec.md5, sizeof(f.md5));
        fsls.push_back(std::move(f));
    }
    return true;
}

// ---- Saving -----------------------------------------------------------------

uint8_t *IdxFile::Save(uint64_t *psize)
{
    MemoryStream out;

    ENDILTLEHeader endil;
    memcpy(endil.signature, "ENDILTLE", 8);
    endil.size = 0;
    endil.reserved = 0;
    if (!out.Write(&endil, sizeof(endil)))
        return nullptr;
    // Pack headers are written back byte for byte as Load read them.
    for (const PACKHEDRHeader &hedr : packs)
    {
        if (!out.Write(&hedr, sizeof(hedr)))
            return nullptr;
    }

    uint64_t toc_pos = out.Tell();
    PACKTOCHeader toc;
    memcpy(toc.signature, "PACKTOC ", 8);
    // Placeholder, patched once the end of the entries is known.
    toc.size = 0;
    toc.reserved = 0;
    toc.entry_size = val32(sizeof(TOCEntry));
    toc.count = val32((uint32_t)files.size());
    toc.entries_offset = val32(16);
    toc.reserved2 = 0;
    if (!out.Write(&toc, sizeof(toc)))
        return nullptr;

    NameMap map;
    // In each map value, the upper 32 bits are used as the name's index; the lower half is not
    // used here.
    BuildNamesTable(names, map);
    for (const FileEntry &e : files)
    {
        auto it = map.find(e.name);
        // A name missing from the map aborts the save.
        if (it == map.end())
        {
            DebugPrintf("%s: Internal error, shouldn't have happened.\n", FUNC_SAVE);
            return nullptr;
        }
        if (!EntryTable::WriteTocRecord(&out, e, (uint32_t)(it->second >> 32), e.offset))
            return nullptr;
    }

    if (!out.Align(16))
        return nullptr;
    uint64_t fsls_pos = out.Tell();
    // Measured after alignment, so padding counts in the size. A TOC at 0x40 whose aligned end is
    // 0x150 gets size 0x100, the inverse of Load's formula.
    toc.size = val32((uint32_t)(fsls_pos - toc_pos - 16));

    PACKFSLSHeader fsls_hdr;
    memcpy(fsls_hdr.signature, "PACKFSLS", 8);
    fsls_hdr.size = 0;
    fsls_hdr.reserved = 0;
    fsls_hdr.count = val32((uint32_t)fsls.size());
    fsls_hdr.entry_size = val32(sizeof(FSLSEntry));
    fsls_hdr.entries_offset = val32(16);
    fsls_hdr.reserved2 = 0;
    if (!out.Write(&fsls_hdr, sizeof(fsls_hdr)))
        return nullptr;

    for (const Fsls &f : fsls)
    {
        auto it = map.find(f.name);
        if (it == map.end())
        {
            DebugPrintf("%s: Internal error 2, shouldn't have happened.\n", FUNC_SAVE);
            return nullptr;
        }
        FSLSEntry rec;
        rec.name_idx = val32((uint32_t)(it->second >> 32));
        rec.pack_idx = val32(f.pack_idx);
        rec.offset = val64(f.offset);
        rec.size = val64(f.size);
        memcpy(rec.md5, f.md5, sizeof(rec.md5));
        if (!out.Write(&rec, sizeof(rec)))
            return nullptr;
    }

    if (!out.Align(16))
        return nullptr;
    // Covers everything after the chunk's first 16 bytes up to the aligned end. Load therefore
    // finds the names table at fsls_pos + 16 + size, exactly where WriteNamesTable starts.
    fsls_hdr.size = val32((uint32_t)(out.Tell() - fsls_pos - 16));
    if (!WriteNamesTable(&out, names, map))
        return nullptr;

    // Both headers are rewritten in place now that their sizes are known, then the whole output is
    // handed over.
    if (!out.Seek((int64_t)fsls_pos, 0) || !out.Write(&fsls_hdr, sizeof(fsls_hdr)))
        return nullptr;
    if (!out.Seek((int64_t)toc_pos, 0) || !out.Write(&toc, sizeof(toc)))
        return nullptr;

    *psize = out.GetSize();
    return out.GetMemory(true);
}

// ---- Updating from a rewritten archive --------------------------------------

bool IdxFile::UpdateFrom(ApkFile *apk, uint32_t pack)
{
    // Fails without changing anything if pack is out of range, there is no stream or FSLS offset,
    // or FinishDeflates fails.
    if (pack >= packs.size() || !apk || !apk->stream || apk->fsls_offset == 0 || !apk->FinishDeflates())
        return false;

    // Copied before any later step can fail, so the pack header keeps the new ident even when this
    // returns false.
    memcpy(packs[pack].header_ident, apk->header_ident, sizeof(packs[pack].header_ident));

    // Entries pair up by kind and path: the k-th index entry of this pack
    // with a path takes the k-th archive entry of that kind and path, so
    // that repeated paths each keep their own member.
    Occurrences apk_dirs, apk_members;
    for (size_t i = 0; i < apk->files.size(); i++)
    {
        const FileEntry &e = apk->files[i];
        (e.IsDirectory() ? apk_dirs : apk_members)[e.path].push_back(i);
    }
    std::unordered_map<std::string, size_t> seen_dirs, seen_members;
    size_t members = 0, unmatched = 0;
    const FileEntry *first_unmatched = nullptr;
    for (FileEntry &e : files)
    {
        if (e.pack_idx != pack)
            continue;
        Occurrences &table = e.IsDirectory() ? apk_dirs : apk_members;
        // k counts earlier entries of this pack with the same kind and path. The second file entry
        // "a/b" gets k 1 and takes the second archive member with path "a/b".
        size_t k = (e.IsDirectory() ? seen_dirs : seen_members)[e.path]++;
        auto it = table.find(e.path);
        // Counts the file entries of this pack, for the warning below.
        members += !e.IsDirectory();
        if (it == table.end() || k >= it->second.size())
        {
            if (!e.IsDirectory() && unmatched++ == 0)
                first_unmatched = &e;
            continue;
        }

        const FileEntry &src = apk->files[it->second[k]];
        e.attributes = src.attributes;
        // Directories take only the attributes; offsets and sizes are copied for members alone.
        if (!src.IsDirectory())
        {
            e.offset = src.offset;
            e.size = src.size;
            e.compressed_size = src.compressed_size;
        }
    }
    // A member without a counterpart keeps values that may no longer
    // describe the archive (its paths may differ from the index's, say by
    // the name of the root), so the user is told.
    if (unmatched != 0)
        DebugPrintf("%s: warning, %zu of %zu members of pack %u in the index found no counterpart in the "
                    "archive; the first is \"%s\".\n",
                    FUNC_UPDATE, unmatched, members, pack, first_unmatched->path.c_str());

    // The positions, lengths and digests of the sub-archives stand only in
    // the archive file's own PACKFSLS records.
    FileStream *s = apk->stream;
    // Seek takes a signed offset, so values above INT64_MAX are rejected first.
    if (apk->fsls_offset > (uint64_t)INT64_MAX || !s->Seek((int64_t)apk->fsls_offset, 0))
    {
        DebugPrintf("%s: Error seeking to fsls_offset.\n", FUNC_UPDATE);
        return false;
    }
    PACKFSLSHeader hdr;
    if (!s->Read(&hdr, sizeof(hdr)))
    {
        DebugPrintf("%s: failed to read fsls.\n", FUNC_UPDATE);
        return false;
    }
    if (!ChunkSignatureIs(hdr.signature, "PACKFSLS"))
    {
        DebugPrintf("%s: Invalid PACKFSLS signature.\n", FUNC_UPDATE);
        return false;
    }

    uint32_t count = val32(hdr.count);
    // Computed in 64 bits so that count times the record size cannot wrap. It is checked against
    // the bytes left before resize, so a bad count fails without allocating.
    uint64_t bytes = (uint64_t)count * sizeof(FSLSEntry);
    uint64_t pos = s->Tell();
    std::vector<FSLSEntry> recs;
    bool read = bytes <= s->GetSize() - pos;
    if (read)
    {
        recs.resize(count);
        // A count of zero skips the read.
        read = count == 0 || s->Read(recs.data(), bytes);
    }
    if (!read)
    {
        DebugPrintf("%s: failed to read fsls entries.\n", FUNC_UPDATE);
        return false;
    }
    // No records means nothing to update, which counts as success.
    if (recs.empty())
        return true;

    // A scan through the records in order stops at its match; one that
    // passes a record with a name index out of range fails there. So only
    // the records before the first such one can match.
    size_t usable = recs.size();
    for (size_t i = 0; i < recs.size(); i++)
    {
        if (val32(recs[i].name_idx) >= apk->names.size())
        {
            usable = i;
            break;
        }
    }
    // Built from the usable records only, listing record indices per name in file order.
    Occurrences apk_subs;
    for (size_t i = 0; i < usable; i++)
        apk_subs[apk->names[val32(recs[i].name_idx)]].push_back(i);

    std::unordered_map<std::string, size_t> seen;
    for (Fsls &f : fsls)
    {
        if (f.pack_idx != pack)
            continue;
        // Pairs the k-th sub-archive of this pack with a given name with the k-th record of that
        // name, as the file entries do above.
        size_t k = seen[f.name]++;
        auto it = apk_subs.find(f.name);
        if (it == apk_subs.end() || k >= it->second.size())
        {
            // An unmatched sub-archive fails only when a record had a bad name index, since its
            // match may lie past that record. Otherwise it keeps its old values.
            if (usable < recs.size())
            {
                DebugPrintf("%s: name_idx out of bounds.\n", FUNC_UPDATE);
                return false;
            }
            continue;
        }
        const FSLSEntry &rec = recs[it->second[k]];
        f.offset = val64(rec.offset);
        f.size = val64(rec.size);
        memcpy(f.md5, rec.md5, sizeof(f.md5));
    }
    return true;
}
