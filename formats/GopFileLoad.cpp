// Reading the binary form. Nothing in the image is trusted: every chunk must
// lie inside the image, every count is checked against the chunk that holds
// it before anything is reserved, and every string index is checked before
// it is used. Values are copied out of the image, never read in place.
#include "GopFile.h"

#include <algorithm>
#include <cstring>

#include "ApkChunks.h"
#include "FixedMemoryStream.h"
#include "debug.h"

namespace
{

const char *const LOAD = "virtual bool GopFile::Load(const uint8_t*, size_t)";
const char *const READ_GMET =
    "bool GopFile::ReadGmet(FixedMemoryStream&, uint64_t, size_t, const std::vector<std::basic_string<char> >&)";
const char *const READ_GREC =
    "bool GopFile::ReadGrec(FixedMemoryStream&, uint64_t, size_t, const std::vector<std::basic_string<char> >&)";
const char *const READ_GDAT = "bool GopFile::ReadGdat(FixedMemoryStream&, uint64_t, size_t, const "
                              "std::vector<std::basic_string<char> >&, const std::vector<GopType>&)";

uint64_t le64(const uint8_t *p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t le32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// One chunk of the image: where its data starts and how long it is.
struct Chunk
{
    uint64_t data = 0;
    uint64_t size = 0;
};

// Reads the header_size bytes of the chunk header at pos into header and
// checks the signature (printing message when it differs). The chunk's data
// must fit in the image; size_of tells the declared data size from the header.
template <typename SizeOf>
bool read_chunk(FixedMemoryStream &image, uint64_t pos, uint8_t *header, uint64_t header_size,
                const char *signature, const char *message, SizeOf size_of, Chunk *chunk)
{
    if (!image.Seek((int64_t)pos, 0) || !image.Read(header, header_size))
        return false;
    if (!ChunkSignatureIs((const char *)header, signature))
    {
        DebugPrintf(message, LOAD);
        return false;
    }
    uint64_t size = size_of(header);
    // pos + 16 <= image size holds since the header was read.
    if (size > image.GetSize() - pos - 16)
        return false;
    chunk->data = pos + 16;
    chunk->size = size;
    return true;
}

uint64_t size64(const uint8_t *header)
{
    return le64(header + 8);
}

uint64_t size32(const uint8_t *header)
{
    return le32(header + 8);
}

} // namespace

bool GopFile::Load(const uint8_t *buf, uint64_t size)
{
    bool ok = LoadImage(buf, size);
    if (!ok)
        Reset();
    return ok;
}

bool GopFile::LoadImage(const uint8_t *buf, uint64_t size)
{
    Reset();
    if (!buf)
        return false;

    // The stream only reads; it never writes to the caller's buffer.
    FixedMemoryStream image(const_cast<uint8_t *>(buf), size);

    uint8_t gfin[32], gmet[16], grec[16], gdat[16];
    GENESTRTHeader strt;
    Chunk gfin_c, gmet_c, grec_c, strt_c, gdat_c;

    if (!read_chunk(image, 0, gfin, sizeof(gfin), "GOP GFIN", "%s: unrecognized GOPGFIN signature.\n", size64,
                    &gfin_c))
        return false;
    if (!read_chunk(image, gfin_c.data + gfin_c.size, gmet, sizeof(gmet), "GOP GMET",
                    "%s: unrecognized GOPGMET signature.\n", size64, &gmet_c))
        return false;
    if (!read_chunk(image, gmet_c.data + gmet_c.size, grec, sizeof(grec), "GOP GREC",
                    "%s: unrecognized GOPGREC signature.\n", size64, &grec_c))
        return false;
    if (!read_chunk(image, grec_c.data + grec_c.size, (uint8_t *)&strt, sizeof(strt), "GENESTRT",
                    "%s: unrecognized GENESTRT signature.\n", size32, &strt_c))
        return false;
    // The second half of the string table's header belongs to its data.
    if (strt_c.size < 16)
        return false;
    if (!read_chunk(image, strt_c.data + strt_c.size, gdat, sizeof(gdat), "GOP GDAT",
                    "%s: unrecognized GOPGDAT signature.\n", size64, &gdat_c))
        return false;

    std::vector<std::string> strings;
    std::vector<GopType> types;
    return ReadStrings(image, strt_c.data + 16, strt, strings) &&
           ReadGmet(image, gmet_c.data, (size_t)gmet_c.size, strings) &&
           ReadGrec(image, grec_c.data, (size_t)grec_c.size, strings) && GetTypes(types) &&
           ReadGdat(image, gdat_c.data, (size_t)gdat_c.size, strings, types);
}

bool GopFile::ReadStrings(FixedMemoryStream &stream, uint64_t position, const GENESTRTHeader &hdr,
                          std::vector<std::string> &strings)
{
    // The caller has checked that the chunk lies in the image and is at
    // least 16 bytes long.
    uint64_t length = val32(hdr.size) - 16;
    FixedMemoryStream s(stream.GetMemory(false) + position, length);

    uint64_t count = val32(hdr.count);
    uint64_t strings_offset = val32(hdr.strings_offset);
    // The offsets (read and not used) and at least one byte per string must fit.
    if (count > length / 4 || strings_offset < 16 || strings_offset - 16 > length ||
        count > length - (strings_offset - 16))
        return false;
    if (!s.Seek((int64_t)(count * 4), 0) || !s.Seek((int64_t)(strings_offset - 16), 0))
        return false;

    strings.clear();
    strings.resize((size_t)count);
    for (std::string &str : strings)
    {
        if (!s.ReadCString(str))
            return false;
    }
    return true;
}

bool GopFile::ReadGmet(FixedMemoryStream &stream, uint64_t position, size_t size,
                       const std::vector<std::string> &strings)
{
    FixedMemoryStream s(stream.GetMemory(false) + position, size);

    for (;;)
    {
        uint16_t name_idx;
        if (!s.Read16(&name_idx) || name_idx == 0)
            return true;
        if (name_idx >= strings.size())
        {
            DebugPrintf("%s: column_name out of bounds.\n", READ_GMET);
            return false;
        }

        uint16_t count;
        if (!s.Read16(&count) || (uint64_t)count * 4 > s.GetSize() - s.Tell())
            return false;

        GopColumn column;
        column.name = strings[name_idx];
        column.rows.resize(count);
        for (GopRow &row : column.rows)
        {
            uint16_t kind, value;
            if (!s.Read16(&kind) || !s.Read16(&value))
                return false;
            if (kind > 1)
            {
                DebugPrintf("%s: Unrecognized type %d.\n", READ_GMET, kind);
                return false;
            }
            if (kind == 0)
            {
                if (value >= strings.size())
                {
                    DebugPrintf("%s: row value string out of bounds.\n", READ_GMET);
                    return false;
                }
                row.is_string = true;
                row.str = strings[value];
            }
            else
            {
                row.number = value;
            }
        }
        columns.push_back(std::move(column));
    }
}

bool GopFile::ReadGrec(FixedMemoryStream &stream, uint64_t position, size_t size,
                       const std::vector<std::string> &strings)
{
    FixedMemoryStream s(stream.GetMemory(false) + position, size);

    uint32_t count;
    if (!s.Read32(&count) || count > (s.GetSize() - s.Tell()) / 12)
        return false;

    records.reserve(count);
    for (uint32_t i = 0; i < count; i++)
    {
        uint8_t rec[12];
        if (!s.Read(rec, sizeof(rec)))
            return false;

        uint16_t name_idx, u0a;
        memcpy(&name_idx, rec + 8, sizeof(name_idx));
        memcpy(&u0a, rec + 10, sizeof(u0a));
        if (name_idx >= strings.size())
        {
            DebugPrintf("%s: name idx out of bounds.\n", READ_GREC);
            return false;
        }

        GrecEntry e;
        e.u00 = le32(rec);
        e.u04 = le32(rec + 4);
        e.name = strings[name_idx];
        e.u0a = u0a;
        records.push_back(std::move(e));
    }
    return true;
}

bool GopFile::ReadGdat(FixedMemoryStream &stream, uint64_t position, size_t size,
                       const std::vector<std::string> &strings, const std::vector<GopType> &types)
{
    FixedMemoryStream s(stream.GetMemory(false) + position, size);

    uint32_t row_size, row_count, data_offset;
    if (!s.Read32(&row_size) || !s.Read32(&row_count) || !s.Seek(4, 1) || !s.Read32(&data_offset))
        return false;
    (void)row_size;

    // The per-row numbers, and the rows themselves, must fit in the chunk.
    if (row_count > (size - 16) / 4 || data_offset > size ||
        (uint64_t)CalculateGDatValueSize(types) * row_count > size - data_offset)
        return false;

    row_unks.resize(row_count);
    if (!s.Seek(16, 0) || !s.Read(row_unks.data(), (uint64_t)row_count * 4))
        return false;
    for (uint32_t &unk : row_unks)
        unk = val32(unk);

    if (!s.Seek(data_offset, 0))
        return false;

    std::vector<const GopTypeInfo *> infos;
    for (GopType t : types)
        infos.push_back(GetGopTypeInfo(t));

    // Rows after the first start at a multiple of 4 and so share one layout;
    // each row is copied out of the image in one piece and decoded from the copy.
    std::vector<uint32_t> aligned_offsets, first_offsets;
    const uint32_t aligned_length = LayoutRow(types, 0, &aligned_offsets);
    std::vector<uint8_t> buf(aligned_length + 3);

    rows.reserve(row_count);
    GDatRow row;
    GDatValue v;
    for (uint32_t r = 0; r < row_count; r++)
    {
        uint64_t start = s.Tell();
        const std::vector<uint32_t> *offsets = &aligned_offsets;
        uint32_t length = aligned_length;
        if (start % 4)
        {
            length = LayoutRow(types, start, &first_offsets);
            offsets = &first_offsets;
        }
        // A row cut short by the chunk's end still reports a bad value before the cut.
        uint64_t avail = std::min<uint64_t>(length, s.GetSize() - start);
        if (!s.Read(buf.data(), avail))
            return false;

        row.Clear();
        for (size_t k = 0; k < types.size(); k++)
        {
            const GopTypeInfo *info = infos[k];
            uint32_t at = (*offsets)[k];
            if (at + info->size > avail)
                return false;

            v.type = types[k];
            v.str.clear();
            memset(v.value, 0, sizeof(v.value));
            memcpy(v.value, buf.data() + at, info->size);

            if (info->kind == GopKind::Text)
            {
                uint32_t idx = val32(le32(v.value));
                if (idx >= strings.size())
                {
                    DebugPrintf("%s: str_idx out of bounds.\n", READ_GDAT);
                    return false;
                }
                v.str = strings[idx];
                memset(v.value, 0, sizeof(v.value));
            }
            else if (info->kind == GopKind::Bool && v.value[0] > 1)
            {
                DebugPrintf("%s: Invalid bool value %d.\n", READ_GDAT, v.value[0]);
                return false;
            }
            row.Append(v);
        }
        if (avail < length)
            return false;
        rows.push_back(row);
    }
    return true;
}
