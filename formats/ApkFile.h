// The game's package archive: a chunked container of members stored plain or
// zlib-compressed, a directory tree over them, and nested sub-archives.
#ifndef APKFILE_H
#define APKFILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ApkChunks.h"
#include "BaseFile.h"

class ApkSaveOut;
class ApkScratch;
class DeflateQueue;
class FileStream;
struct ApkSavePlan;
struct ApkSubPlan;
class OutputFolder;
struct ApkExtractBuffers;

// ---- On-disk chunks of the archive (all fields little-endian) ------------

struct PACKHEDRHeader
{
    char signature[8];          // "PACKHEDR"
    uint32_t size;              // 32
    uint32_t reserved;
    uint32_t version;           // 0x10000
    uint32_t header_tag;
    uint32_t data_start;        // absolute offset of the first member's data
    uint32_t one;               // 1
    uint8_t header_ident[16];
};

struct PACKTOCHeader
{
    char signature[8];          // "PACKTOC "
    uint32_t size;              // up to the PACKFSLS chunk
    uint32_t reserved;
    uint32_t entry_size;        // 40
    uint32_t count;
    uint32_t entries_offset;    // 16
    uint32_t reserved2;
};

struct TOCEntry
{
    uint32_t attributes;
    uint32_t name_idx;
    uint32_t pack_idx;
    uint32_t reserved;
    // A member's absolute data offset, or for a directory its first child
    // (low word, first in the file) and its child count (high word).
    uint64_t offset;
    uint64_t size;
    uint64_t compressed_size;
};

struct PACKFSLSHeader
{
    char signature[8];          // "PACKFSLS"
    uint32_t size;              // up to the main GENESTRT chunk
    uint32_t reserved;
    uint32_t count;
    uint32_t entry_size;        // 40
    uint32_t entries_offset;    // 16
    uint32_t reserved2;
};

struct FSLSEntry
{
    uint32_t name_idx;
    uint32_t pack_idx;
    uint64_t offset;            // absolute start of the sub-archive
    uint64_t size;              // its length, final padding included
    uint8_t md5[16];
};

struct PACKFSHDHeader
{
    char signature[8];          // "PACKFSHD"
    uint32_t size;              // up to the sub-archive's GENESTRT chunk
    uint32_t reserved;
    uint32_t version;           // 0x10000
    uint32_t entry_size;        // 32
    uint32_t count;
    uint32_t entries_offset;    // 32
    uint64_t data_area;         // first member's data, from the start of this chunk
    uint64_t reserved2;
};

struct FSHDEntry
{
    uint32_t name_idx;
    uint32_t flags;             // 2
    uint64_t offset;            // from the sub-archive's start
    uint64_t size;
    uint64_t compressed_size;
};

static_assert(sizeof(PACKHEDRHeader) == 48, "PACKHEDR is 48 bytes");
static_assert(sizeof(PACKTOCHeader) == 32, "PACKTOC header is 32 bytes");
static_assert(sizeof(TOCEntry) == 40, "TOC records are 40 bytes");
static_assert(sizeof(PACKFSLSHeader) == 32, "PACKFSLS header is 32 bytes");
static_assert(sizeof(FSLSEntry) == 40, "FSLS records are 40 bytes");
static_assert(sizeof(PACKFSHDHeader) == 48, "PACKFSHD header is 48 bytes");
static_assert(sizeof(FSHDEntry) == 32, "FSHD records are 32 bytes");

// Values of FileEntry::attributes.
const uint32_t APK_ATTR_STORED = 0;
const uint32_t APK_ATTR_DIRECTORY = 1;
const uint32_t APK_ATTR_COMPRESSED = 0x200;

// One entry of an entry table.
struct FileEntry
{
    uint32_t attributes = 0;
    std::string name;
    uint32_t pack_idx = 0;
    std::string path;           // full path, "/" separators, no leading "/"

    // Members.
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t compressed_size = 0;

    // Directories: the children are the entries first_child .. first_child + child_count - 1.
    uint32_t first_child = 0;
    uint32_t child_count = 0;

    // Replacement bytes in stored form (a zlib stream for a compressed
    // member), new[]-allocated and owned; null when not replaced.
    uint8_t *new_data = nullptr;

    FileEntry() {}
    ~FileEntry();
    FileEntry(const FileEntry &other);
    FileEntry(FileEntry &&other) noexcept;
    FileEntry &operator=(const FileEntry &other);
    FileEntry &operator=(FileEntry &&other) noexcept;

    bool IsDirectory() const { return attributes == APK_ATTR_DIRECTORY; }
    bool IsCompressed() const { return attributes == APK_ATTR_COMPRESSED; }
    // Length of the stored bytes: the zlib stream of a compressed member,
    // the plain bytes otherwise.
    uint64_t StoredSize() const { return IsCompressed() ? compressed_size : size; }
};

// One loaded sub-archive.
struct Fshd
{
    std::string name;
    std::vector<std::string> names;     // the sub-archive's own list: full member paths
    std::vector<FileEntry> files;
    uint32_t pack_idx = 0;

    // One of its members as the walk and the messages name it: the
    // sub-archive's name, ":/" and the member's path.
    std::string MemberPath(const FileEntry &e) const { return name + ":/" + e.path; }
};

// Callback of VisitFiles: the member path and the caller's three pointers;
// false stops the walk.
typedef bool (*ApkFileVisitor)(const std::string &path, void *param1, void *param2, void *param3);
// The same with the member's own entry, which Extract and Replace take as it
// is: a path read back may name another member or none, since a ":" in a
// member's path or a sub-archive's name reads as the sub-archive separator.
typedef bool (*ApkMemberVisitor)(const std::string &path, const FileEntry &member, void *param1, void *param2,
                                 void *param3);

class ApkFile : private BaseFile
{
    friend class IdxFile;

private:
    FileStream *stream = nullptr;
    uint32_t header_tag = 0xFFFFFFFF;
    uint8_t header_ident[16] = {};
    std::vector<std::string> names;
    std::vector<FileEntry> files;
    std::vector<Fshd> fshds;
    uint64_t fsls_offset = 0;
    // Set by a load that succeeded, cleared by Reset: a failed load leaves
    // partial tables (and perhaps a stream) that must never be written out.
    bool loaded = false;

    // Load bookkeeping: the bytes of the file that the name lists and the
    // sub-archive records read so far have not claimed. In an intact archive
    // these tables lie side by side, so together they fit in the file.
    Chunks::ByteBudget table_room{0};
    // Load bookkeeping: the memory that copied entry names, built paths and
    // the names copied into sub-archives and their members may still take,
    // a small multiple of the file's size.
    Chunks::ByteBudget name_room{0};

    // A replacement of a compressed member of this archive is compressed on
    // background threads while the caller goes on; it waits here, with its
    // entry, until the entry is next looked at. Until then the entry keeps
    // its previous bytes and sizes.
    struct PendingDeflate
    {
        FileEntry *entry;
        uint64_t size;          // of the replacement before compression
        uint64_t ticket;
    };
    mutable std::unique_ptr<DeflateQueue> deflater;
    mutable std::vector<PendingDeflate> deflating;
    // Set when a background compression failed (reported as it ended);
    // such an archive is not saved, since it would lack the replacement.
    // Cleared by the next load.
    mutable bool deflate_failed = false;

    // Puts the results of the background compressions in place: of all, or
    // of the one for `only`. False when any compression since the archive
    // was loaded failed.
    bool FinishDeflates(const FileEntry *only = nullptr) const;
    // Waits for the background compressions and drops their results.
    void DropDeflates();
    bool OwnsEntry(const FileEntry &entry) const;
    // The archive's own copy of an entry of its tables, reached from a
    // reference to it; null when the entry is not one of them.
    FileEntry *OwnEntry(const FileEntry &entry);
    // Whether the archive holds what a save writes; prints the refusal
    // (under show_error) with func's signature when it does not.
    bool CanWrite(const char *func, bool show_error) const;

    void Reset();
    bool ReadFshd(const FSLSEntry &entry, Fshd &out, bool show_error);
    bool BuildPaths();
    bool BuildPath(size_t index, const std::string &parent_path, std::vector<bool> &visited);
    bool ReadStrings(uint64_t position, std::vector<std::string> &list, bool show_error);

    // Finds a member (never a directory) by member path; null when none.
    FileEntry *FindMember(const std::string &member_path);
    const FileEntry *FindMember(const std::string &member_path) const;

    // Why a member's stored bytes could not be had.
    enum class StoredFailure
    {
        None,
        Seek,   // the offset lies past the end of the file
        Read,   // the range runs past the end, or the bytes cannot be read
    };

    // Checks that the member's stored range lies inside the file `from`
    // and seeks it there. The one bounds test of every stored-bytes read.
    StoredFailure SeekStored(const FileEntry &entry, FileStream *from) const;
    // The member's stored bytes: its replacement, or the range read from
    // `from` into the scratch buffer (which keeps it until its next use).
    // Null when they cannot be had, *why telling the reason.
    const uint8_t *GetStoredBytes(const FileEntry &entry, FileStream *from, ApkScratch &scratch,
                                  StoredFailure *why) const;

    // Writing: the planned layout of a new archive, the writer of one
    // sub-archive with its digest, and the rest of a save.
    bool PlanSave(ApkSavePlan &plan, bool show_error) const;
    bool WriteArchive(ApkSaveOut &out, const ApkSavePlan &plan, bool show_error);
    bool WriteFshd(ApkSaveOut &out, const Fshd &fshd, const ApkSubPlan &plan, bool show_error);
    // Copies a member's stored bytes; `shown` names it in the message on
    // bytes that cannot be read from the loaded archive.
    bool CopyStored(ApkSaveOut &out, const FileEntry &entry, const std::string &shown, bool show_error);

    // ExtractFile writing through an output folder that stays open for a
    // whole extraction, with buffers reused from member to member.
    bool ExtractEntry(const FileEntry &entry, OutputFolder &out, ApkExtractBuffers &buffers,
                      const std::string &fshd_name, const std::string &filter) const;

public:
    ApkFile();
    ~ApkFile() override;
    ApkFile(const ApkFile &) = delete;
    ApkFile &operator=(const ApkFile &) = delete;

    bool LoadFromFile(const std::string &path, bool show_error = true) override;

    // Writes the archive with its replacements to path through a new file
    // beside it, which then takes the target's place in one step; the
    // archive is loaded again from the new file. On failure the previous
    // target is left as it was, the temporary file is gone and the archive
    // stays loaded with its replacements, so the save can be tried again
    // (a failed reload after a completed replacement excepted). An archive
    // whose last load failed, or that was never loaded, is refused with a
    // message before anything is written.
    bool SaveToFile(const std::string &path, bool show_error = true, bool build_path = false) override;
    // Writes one sub-archive at the output's position, leaving the output at
    // its end; with md5 given, also the MD5 digest of the bytes written.
    // Refused, as SaveToFile is, unless the archive is loaded.
    bool WriteFshd(FileStream *out, const Fshd &fshd, uint8_t *md5 = nullptr);
    // Closes and deletes the output stream (when there is one), removes the
    // temporary file and returns false.
    bool SaveFailCleanup(FileStream *out, const std::string &temp_path);

    void BuildNamesTable(const std::vector<std::string> &list, NameMap &map);
    bool WriteNamesTable(FileStream *stream, const std::vector<std::string> &list, const NameMap &map);

    // Members by path: "dir/name" (one leading "/" ignored) for the archive's
    // own table, "sub:dir/name" for a member of the sub-archive named sub.
    bool Extract(const std::string &out_dir, const std::string &filter) const;
    bool ExtractFile(const FileEntry &entry, const std::string &out_dir, const std::string &fshd_name,
                     const std::string &filter) const;
    uint8_t *Extract(const std::string &member_path, uint64_t *size) const;
    // The same for a member (never a directory) of this archive's tables,
    // as VisitFiles hands it over; null for an entry that is none of them.
    uint8_t *Extract(const FileEntry &member, uint64_t *size) const;

    // Replaces a member's bytes with a copy of data. A compressed member of
    // this archive is compressed in the background (see deflating above):
    // true then means the compression has begun, and a compression that
    // fails is reported when it ends and makes every later save fail.
    bool Replace(const std::string &member_path, const uint8_t *data, uint64_t size);
    bool Replace(const std::string &member_path, const std::string &file_path);
    // The same for a member (never a directory) of this archive's tables,
    // as VisitFiles hands it over; false for an entry that is none of them.
    bool Replace(const FileEntry &member, const uint8_t *data, uint64_t size);
    bool DoReplaceFile(FileEntry &entry, const uint8_t *data, uint64_t size);

    // Calls the visitor for every member (never a directory) whose name
    // passes the filter: the archive's own table in order, then each
    // sub-archive's members, named "sub:/dir/name". False when a call
    // returned false, which ends the walk.
    bool VisitFiles(ApkFileVisitor visitor, const std::string &filter, void *param1, void *param2,
                    void *param3) const;
    bool VisitFiles(ApkMemberVisitor visitor, const std::string &filter, void *param1, void *param2,
                    void *param3) const;

    bool CompareFile(const FileEntry &a, const FileEntry &b, FileStream *stream_a, FileStream *stream_b) const;
    bool operator==(const ApkFile &other) const;

    void DebugDumpOffsets();
    void DebugDumpPaths(const std::string &filter) const;

    // Read access to the loaded tables, replacements in place.
    bool HasStream() const { return stream != nullptr; }
    uint32_t GetHeaderTag() const { return header_tag; }
    const uint8_t *GetHeaderIdent() const { return header_ident; }
    uint64_t GetFslsOffset() const { return fsls_offset; }
    const std::vector<std::string> &GetNames() const { return names; }
    const std::vector<FileEntry> &GetFiles() const
    {
        FinishDeflates();
        return files;
    }
    const std::vector<Fshd> &GetFshds() const
    {
        FinishDeflates();
        return fshds;
    }
};

#endif
