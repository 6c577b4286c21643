// Writing an archive: the layout is planned in full first, in 64 bits, so
// that every position is known and checked before a byte is written; then
// the file is written in one pass, with unchanged members copied in bounded
// chunks from the loaded archive and each sub-archive's digest computed as
// its bytes go out. The new file replaces the target only once it is
// complete.
#include "ApkFile.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "EntryTable.h"
#include "FileStream.h"
#include "MemoryStream.h"
#include "Utils.h"
#include "debug.h"
#include "md5.h"

namespace
{

const char *const FUNC_SAVE = "virtual bool ApkFile::SaveToFile(const string&, bool, bool)";
const char *const FUNC_WRITE_FSHD = "bool ApkFile::WriteFshd(FileStream*, const Fshd&)";

// Every size and offset field of the chunks is at most 32 bits wide (or is
// read so by the game): a member, sub-archive or archive past this does not
// fit.
const uint64_t MAX_32 = 0xFFFFFFFFULL;

const uint64_t MEMBER_ALIGN = 0x200;
const uint64_t SUB_ALIGN = 0x800;
const uint64_t COPY_CHUNK = 1 << 20;

uint64_t align_up(uint64_t pos, uint64_t alignment)
{
    uint64_t r = pos % alignment;
    return r ? pos + (alignment - r) : pos;
}

uint32_t name_index(const NameMap &map, const std::string &name, bool *found)
{
    auto it = map.find(name);
    *found = it != map.end();
    return *found ? (uint32_t)(it->second >> 32) : 0;
}

} // namespace

// Where everything of one sub-archive goes, positions absolute.
struct ApkSubPlan
{
    uint64_t start = 0;
    uint64_t length = 0;            // to the end of its last padding to 16
    uint64_t strt_pos = 0;          // its GENESTRT chunk
    uint64_t data_begin = 0;        // directly after its GENEEOF chunk
    std::vector<uint64_t> member_pos;
    NameMap map;
};

// Where everything of the archive goes.
struct ApkSavePlan
{
    uint64_t fsls_pos = 0;
    uint64_t strt_pos = 0;
    uint64_t data_start = 0;        // first member's data, 0 without members
    uint64_t total = 0;
    std::vector<uint64_t> member_pos;   // per entry of the table; 0 for directories
    std::vector<ApkSubPlan> subs;
    NameMap map;
};

// The output of a save: a file stream with zero padding to absolute
// positions, bounded copies, and an MD5 over what is written while a digest
// is open.
class ApkSaveOut
{
public:
    explicit ApkSaveOut(FileStream *s) : out(s) {}
    ~ApkSaveOut() { delete[] buf; }
    ApkSaveOut(const ApkSaveOut &) = delete;
    ApkSaveOut &operator=(const ApkSaveOut &) = delete;

    uint64_t Tell() { return out->Tell(); }

    bool Write(const void *data, uint64_t size)
    {
        if (!out->Write(data, size))
            return false;
        if (hashing)
        {
            const uint8_t *p = (const uint8_t *)data;
            while (size > 0)
            {
                uint32_t n = size > 0x40000000 ? 0x40000000 : (uint32_t)size;
                __MD5_Update(&md5, p, n);
                p += n;
                size -= n;
            }
        }
        return true;
    }

    // Zero bytes up to the absolute position.
    bool PadTo(uint64_t pos)
    {
        static const uint8_t zeros[SUB_ALIGN] = {};
        uint64_t at = Tell();
        if (pos < at)
            return false;
        while (at < pos)
        {
            uint64_t n = pos - at < sizeof(zeros) ? pos - at : sizeof(zeros);
            if (!Write(zeros, n))
                return false;
            at += n;
        }
        return true;
    }

    // Copies size bytes from the source's position, a bounded chunk at a
    // time. *source_failed tells a failed read of the source from a failed
    // write of the output.
    bool CopyFrom(FileStream *source, uint64_t size, bool *source_failed)
    {
        *source_failed = false;
        if (size && !buf)
        {
            buf = new (std::nothrow) uint8_t[COPY_CHUNK];
            if (!buf)
                return false;
        }
        while (size > 0)
        {
            uint64_t n = size < COPY_CHUNK ? size : COPY_CHUNK;
            if (!source->Read(buf, n))
            {
                *source_failed = true;
                return false;
            }
            if (!Write(buf, n))
                return false;
            size -= n;
        }
        return true;
    }

    bool Seek(uint64_t pos) { return out->Seek((int64_t)pos, 0); }

    // Set when a failure was reported already, so that it is not taken
    // for a failed write of the output.
    bool reported = false;

    void BeginDigest()
    {
        __MD5_Init(&md5);
        hashing = true;
    }
    void EndDigest(uint8_t *result)
    {
        __MD5_Final(result, &md5);
        hashing = false;
    }

private:
    FileStream *out;
    uint8_t *buf = nullptr;
    bool hashing = false;
    MD5State md5;
};

namespace
{

// The GENESTRT and GENEEOF chunks of a list as WriteNamesTable makes them at
// a position that is a multiple of 16.
bool write_names(ApkSaveOut &out, const std::vector<std::string> &list, const NameMap &map)
{
    MemoryStream table;
    if (!Chunks::WriteNamesTable(&table, list, map) || table.GetSize() != Chunks::NamesTableSize(list))
        return false;
    return out.Write(table.GetMemory(false), table.GetSize());
}

// Plans one sub-archive starting at start; false when a member path is not
// in its name map (the message is printed, always).
bool plan_sub(const Fshd &f, uint64_t start, ApkSubPlan &plan)
{
    plan.start = start;
    Chunks::BuildNamesTable(f.names, plan.map);
    for (const FileEntry &e : f.files)
    {
        if (plan.map.find(e.path) == plan.map.end())
        {
            DebugPrintf("%s: Internal error, couldn't find \"%s\"\n", FUNC_WRITE_FSHD, e.path.c_str());
            return false;
        }
    }
    plan.strt_pos = align_up(start + sizeof(ENDILTLEHeader) + sizeof(PACKFSHDHeader) +
                                 (uint64_t)f.files.size() * sizeof(FSHDEntry),
                             16);
    plan.data_begin = plan.strt_pos + Chunks::NamesTableSize(f.names);
    uint64_t pos = plan.data_begin;
    plan.member_pos.clear();
    plan.member_pos.reserve(f.files.size());
    for (const FileEntry &e : f.files)
    {
        plan.member_pos.push_back(pos);
        pos = align_up(pos + e.StoredSize(), 16);
    }
    plan.length = pos - start;
    return true;
}

bool member_fits(const FileEntry &e, const std::string &shown, bool show_error)
{
    uint64_t largest = e.size > e.StoredSize() ? e.size : e.StoredSize();
    if (largest <= MAX_32)
        return true;
    if (show_error)
        DebugPrintf("%s: Member %s is 0x%" PRIx64 " bytes, more than a 32-bit field can hold.\n", FUNC_SAVE,
                    shown.c_str(), largest);
    return false;
}

} // namespace

bool ApkFile::PlanSave(ApkSavePlan &plan, bool show_error) const
{
    Chunks::BuildNamesTable(names, plan.map);
    for (const FileEntry &e : files)
    {
        if (plan.map.find(e.name) == plan.map.end())
        {
            if (show_error)
                DebugPrintf("%s: Internal error, shouldn't have happened.\n", FUNC_SAVE);
            return false;
        }
    }
    for (const Fshd &f : fshds)
    {
        if (plan.map.find(f.name) == plan.map.end())
        {
            if (show_error)
                DebugPrintf("%s: Internal error 2, shouldn't have happened.\n", FUNC_SAVE);
            return false;
        }
    }

    plan.fsls_pos = align_up(sizeof(ENDILTLEHeader) + sizeof(PACKHEDRHeader) + sizeof(PACKTOCHeader) +
                                 (uint64_t)files.size() * sizeof(TOCEntry),
                             16);
    plan.strt_pos = align_up(plan.fsls_pos + sizeof(PACKFSLSHeader) + (uint64_t)fshds.size() * sizeof(FSLSEntry), 16);
    uint64_t pos = plan.strt_pos + Chunks::NamesTableSize(names);

    plan.member_pos.assign(files.size(), 0);
    plan.data_start = 0;
    for (size_t i = 0; i < files.size(); i++)
    {
        const FileEntry &e = files[i];
        if (e.IsDirectory())
            continue;
        if (!member_fits(e, e.path, show_error))
            return false;
        pos = align_up(pos, MEMBER_ALIGN);
        plan.member_pos[i] = pos;
        if (plan.data_start == 0)
            plan.data_start = pos;
        pos += e.StoredSize();
    }

    plan.subs.resize(fshds.size());
    for (size_t i = 0; i < fshds.size(); i++)
    {
        const Fshd &f = fshds[i];
        for (const FileEntry &e : f.files)
        {
            if (!member_fits(e, f.MemberPath(e), show_error))
                return false;
        }
        pos = align_up(pos, SUB_ALIGN);
        if (!plan_sub(f, pos, plan.subs[i]))
            return false;
        if (plan.subs[i].length > MAX_32)
        {
            if (show_error)
                DebugPrintf("%s: Sub-archive %s would be 0x%" PRIx64 " bytes, more than a 32-bit field can hold.\n",
                            FUNC_SAVE, f.name.c_str(), plan.subs[i].length);
            return false;
        }
        pos += plan.subs[i].length;
    }

    // Every position and chunk size of the file is below its end, so an
    // archive that ends within 32 bits fits all of its 32-bit fields.
    plan.total = pos;
    if (plan.total > MAX_32)
    {
        if (show_error)
            DebugPrintf("%s: The archive would be 0x%" PRIx64 " bytes, more than a 32-bit field can hold.\n",
                        FUNC_SAVE, plan.total);
        return false;
    }
    return true;
}

bool ApkFile::CopyStored(ApkSaveOut &out, const FileEntry &entry, const std::string &shown, bool show_error)
{
    if (entry.new_data)
        return out.Write(entry.new_data, entry.StoredSize());
    // The range is checked against the size the file had when it was
    // loaded; a file cut short since then fails in the read itself.
    bool unreadable = SeekStored(entry, stream) != StoredFailure::None;
    if (!unreadable && out.CopyFrom(stream, entry.StoredSize(), &unreadable))
        return true;
    if (unreadable)
    {
        if (show_error)
            DebugPrintf("%s: Cannot read the stored bytes of %s from the loaded archive.\n", FUNC_SAVE,
                        shown.c_str());
        out.reported = true;
    }
    return false;
}

bool ApkFile::WriteFshd(ApkSaveOut &out, const Fshd &f, const ApkSubPlan &plan, bool show_error)
{
    const uint64_t s = plan.start;
    ENDILTLEHeader endil = {};
    memcpy(endil.signature, "ENDILTLE", 8);

    PACKFSHDHeader hdr = {};
    memcpy(hdr.signature, "PACKFSHD", 8);
    hdr.size = val32((uint32_t)(plan.strt_pos - s - 32));
    hdr.version = val32(0x10000);
    hdr.entry_size = val32(sizeof(FSHDEntry));
    hdr.count = val32((uint32_t)f.files.size());
    hdr.entries_offset = val32(32);
    hdr.data_area = val64(plan.data_begin - s - 16);

    if (out.Tell() != s || !out.Write(&endil, sizeof(endil)) || !out.Write(&hdr, sizeof(hdr)))
        return false;

    for (size_t i = 0; i < f.files.size(); i++)
    {
        const FileEntry &e = f.files[i];
        bool found;
        FSHDEntry rec = {};
        rec.name_idx = val32(name_index(plan.map, e.path, &found));
        rec.flags = val32(2);
        rec.offset = val64(plan.member_pos[i] - s);
        rec.size = val64(e.size);
        rec.compressed_size = val64(e.compressed_size);
        if (!out.Write(&rec, sizeof(rec)))
            return false;
    }
    if (!out.PadTo(plan.strt_pos) || !write_names(out, f.names, plan.map) || out.Tell() != plan.data_begin)
        return false;

    for (size_t i = 0; i < f.files.size(); i++)
    {
        if (!out.PadTo(plan.member_pos[i]) ||
            !CopyStored(out, f.files[i], f.MemberPath(f.files[i]), show_error))
            return false;
    }
    return out.PadTo(s + plan.length);
}

bool ApkFile::CanWrite(const char *func, bool show_error) const
{
    if (loaded)
        return true;
    if (show_error)
        DebugPrintf("%s: The archive is not loaded; nothing is saved.\n", func);
    return false;
}

bool ApkFile::WriteFshd(FileStream *out, const Fshd &fshd, uint8_t *md5)
{
    if (!out || !CanWrite(FUNC_WRITE_FSHD, true) || !FinishDeflates())
        return false;
    ApkSubPlan plan;
    if (!plan_sub(fshd, out->Tell(), plan))
        return false;
    ApkSaveOut o(out);
    o.BeginDigest();
    bool ok = WriteFshd(o, fshd, plan, true);
    uint8_t digest[16];
    o.EndDigest(digest);
    if (ok && md5)
        memcpy(md5, digest, sizeof(digest));
    return ok;
}

bool ApkFile::WriteArchive(ApkSaveOut &out, const ApkSavePlan &plan, bool show_error)
{
    ENDILTLEHeader endil = {};
    memcpy(endil.signature, "ENDILTLE", 8);

    PACKHEDRHeader hedr = {};
    memcpy(hedr.signature, "PACKHEDR", 8);
    hedr.size = val32(32);
    hedr.version = val32(0x10000);
    hedr.header_tag = val32(header_tag);
    hedr.data_start = val32((uint32_t)plan.data_start);
    hedr.one = val32(1);
    memcpy(hedr.header_ident, header_ident, sizeof(header_ident));

    PACKTOCHeader toc = {};
    memcpy(toc.signature, "PACKTOC ", 8);
    toc.size = val32((uint32_t)(plan.fsls_pos - 64 - 16));
    toc.entry_size = val32(sizeof(TOCEntry));
    toc.count = val32((uint32_t)files.size());
    toc.entries_offset = val32(16);

    if (!out.Write(&endil, sizeof(endil)) || !out.Write(&hedr, sizeof(hedr)) || !out.Write(&toc, sizeof(toc)))
        return false;

    // The records are gathered in memory, as the name tables are, and
    // written in one piece.
    MemoryStream table;
    for (size_t i = 0; i < files.size(); i++)
    {
        bool found;
        if (!EntryTable::WriteTocRecord(&table, files[i], name_index(plan.map, files[i].name, &found),
                                        plan.member_pos[i]))
            return false;
    }
    if (!out.Write(table.GetMemory(false), table.GetSize()))
        return false;
    if (!out.PadTo(plan.fsls_pos))
        return false;

    // The sub-archive records, first without their digests; they are
    // written again once the digests are known.
    PACKFSLSHeader fsls = {};
    memcpy(fsls.signature, "PACKFSLS", 8);
    fsls.size = val32((uint32_t)(plan.strt_pos - plan.fsls_pos - 16));
    fsls.count = val32((uint32_t)fshds.size());
    fsls.entry_size = val32(sizeof(FSLSEntry));
    fsls.entries_offset = val32(16);
    if (!out.Write(&fsls, sizeof(fsls)))
        return false;

    std::vector<FSLSEntry> records(fshds.size());
    for (size_t i = 0; i < fshds.size(); i++)
    {
        bool found;
        FSLSEntry &rec = records[i];
        memset(&rec, 0, sizeof(rec));
        rec.name_idx = val32(name_index(plan.map, fshds[i].name, &found));
        rec.pack_idx = val32(fshds[i].pack_idx);
        rec.offset = val64(plan.subs[i].start);
        rec.size = val64(plan.subs[i].length);
    }
    uint64_t records_pos = out.Tell();
    if (!records.empty() && !out.Write(records.data(), records.size() * sizeof(FSLSEntry)))
        return false;
    if (!out.PadTo(plan.strt_pos) || !write_names(out, names, plan.map))
        return false;

    for (size_t i = 0; i < files.size(); i++)
    {
        if (files[i].IsDirectory())
            continue;
        if (!out.PadTo(plan.member_pos[i]) || !CopyStored(out, files[i], files[i].path, show_error))
            return false;
    }

    for (size_t i = 0; i < fshds.size(); i++)
    {
        if (!out.PadTo(plan.subs[i].start))
            return false;
        out.BeginDigest();
        bool ok = WriteFshd(out, fshds[i], plan.subs[i], show_error);
        out.EndDigest(records[i].md5);
        if (!ok)
            return false;
    }

    // The plan and the bytes written must agree to the last byte.
    if (out.Tell() != plan.total)
    {
        if (show_error)
            DebugPrintf("%s: Internal error, shouldn't have happened.\n", FUNC_SAVE);
        out.reported = true;
        return false;
    }
    if (!records.empty() &&
        (!out.Seek(records_pos) || !out.Write(records.data(), records.size() * sizeof(FSLSEntry))))
        return false;
    return out.Seek(plan.total);
}

bool ApkFile::SaveFailCleanup(FileStream *out, const std::string &temp_path)
{
    delete out;
    Utils::RemoveFile(temp_path);
    return false;
}

bool ApkFile::SaveToFile(const std::string &path, bool show_error, bool build_path)
{
    if (!CanWrite(FUNC_SAVE, show_error))
        return false;
    if (!FinishDeflates())
    {
        if (show_error)
            DebugPrintf("%s: A replaced member could not be compressed; the archive is not saved.\n", FUNC_SAVE);
        return false;
    }

    // Everything is planned and checked before the temporary file exists.
    ApkSavePlan plan;
    if (!PlanSave(plan, show_error))
        return false;

    if (build_path)
        Utils::CreatePath(path, false);

    // The new archive goes to a file of its own beside the target, claimed
    // exclusively under a fresh name.
    std::string temp_path = path + ".tmp";
    FileStream *out = new (std::nothrow) FileStream("w+b");
    if (!out || !out->CreateTemp(path + ".tmp", 5, &temp_path))
    {
        if (show_error)
            Utils::PrintWriteFailure(temp_path);
        delete out;
        return false;
    }

    bool written, reported;
    {
        ApkSaveOut o(out);
        written = WriteArchive(o, plan, show_error);
        reported = o.reported;
    }
    // Buffered data that cannot be written shows up in the close.
    if (!written || !out->Close())
    {
        if (show_error && !reported)
            Utils::PrintWriteFailure(temp_path);
        return SaveFailCleanup(out, temp_path);
    }

    // The complete new file takes the target's place in one step; until
    // then the target and the loaded archive stay as they were.
    if (!Utils::RenameOver(temp_path, path))
    {
        DebugPrintf("%s: failed to rename temporary file.\n", FUNC_SAVE);
        return SaveFailCleanup(out, temp_path);
    }
    delete out;

    delete stream;
    stream = nullptr;
    return LoadFromFile(path, show_error);
}
