// The pack index (pack.idx): a copy of every package archive's header, one
// entry table over all archives (each entry tagged with its pack number,
// members with their offsets and sizes inside that pack's archive), one
// table of all sub-archives with their positions, lengths and digests, and
// one name list. It holds no member data.
//
// Layout: ENDILTLE; one 48-byte PACKHEDR per pack; PACKTOC and its records;
// padding to 16; PACKFSLS and its records; padding to 16; GENESTRT and
// GENEEOF, where the image ends.
//
// Every message is printed, whatever a caller's show_error says, and begins
// with the reporting method's signature text. The file is read and written
// through BaseFile's whole-file LoadFromFile and SaveToFile.
#ifndef IDXFILE_H
#define IDXFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "ApkChunks.h"
#include "ApkFile.h"
#include "BaseFile.h"

class Stream;

// One sub-archive of the index.
struct Fsls
{
    std::string name;
    uint32_t pack_idx = 0;      // the pack whose archive holds it
    uint64_t offset = 0;        // absolute start in that archive
    uint64_t size = 0;          // length, final padding included
    uint8_t md5[16] = {};       // digest of those bytes
};

class IdxFile : public BaseFile
{
private:
    std::vector<PACKHEDRHeader> packs;      // kept byte for byte; the place is the pack number
    std::vector<std::string> names;
    std::vector<FileEntry> files;
    std::vector<Fsls> fsls;

    // Load bookkeeping: the memory that copied entry names and built paths
    // may still take, a small multiple of the image's size.
    Chunks::ByteBudget name_room{0};

    bool BuildPaths();
    bool BuildPath(size_t index, const std::string &parent_path, std::vector<bool> &visited);

public:
    IdxFile();
    ~IdxFile() override;

    // Parses an index image, replacing what the index held. After a failure
    // the content is unspecified; load again, reset or destroy it.
    bool Load(const uint8_t *buf, uint64_t size) override;
    // A new[] image that the caller releases, its size in *psize; null on
    // failure. The index is not changed.
    uint8_t *Save(uint64_t *psize) override;

    // Takes the values of a rewritten archive, loaded from its new file,
    // over into the part of the index that belongs to pack: the archive's
    // header_ident, then per entry of that pack its attributes and (members)
    // offset and sizes, per sub-archive of that pack its position, length
    // and digest. Entries match entries of the same kind (directory or
    // member) with the same path; where a path repeats, the k-th index entry
    // of it takes the k-th archive entry of it, and sub-archives match by
    // name in the same way. Unmatched entries keep their values; when
    // members of the pack are among them, a warning says how many and names
    // the first in table order by its path (the result stays true). Fails
    // without a message for a pack number out of range or an archive that
    // is not loaded; a failure while reading the archive's sub-archive table
    // leaves the changes made before it.
    bool UpdateFrom(ApkFile *apk, uint32_t pack);

    // Empties every table.
    void Reset();

    void BuildNamesTable(const std::vector<std::string> &list, NameMap &map);
    bool WriteNamesTable(Stream *stream, const std::vector<std::string> &list, const NameMap &map);
    bool ReadStrings(Stream *stream, uint64_t position, std::vector<std::string> &list);

    // Read access to the tables.
    const std::vector<PACKHEDRHeader> &GetPacks() const { return packs; }
    const std::vector<std::string> &GetNames() const { return names; }
    const std::vector<FileEntry> &GetFiles() const { return files; }
    const std::vector<Fsls> &GetFsls() const { return fsls; }
};

#endif
