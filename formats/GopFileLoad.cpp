// Reading the binary form. Nothing in the image is trusted: every chunk must
// lie inside the image, nothing is reserved for more items than the chunk
// that holds them can contain, and every string index is checked before it
// is used. Values are copied out of the image, never read in place. Every
// failure prints a message; where the column entries or the data rows run
// past the end of their chunk, those before the end are still read, so that
// a bad one among them is the one reported.
#include "GopFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ApkChunks.h"
#include "FixedMemoryStream.h"
#include "debug.h"

namespace
{

const char *const LOAD = "virtual bool GopFile::Load(const uint8_t*, size_t)";
const char *const READ_STRINGS = "bool GopFile::ReadStrings(FixedMemoryStream&, uint64_t, const GENESTRTHeader&, "
                                 "std::vector<std::basic_string<char> >&)";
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
// must fit in the image; size_of tells the declared data size from the
// header. name names the chunk when it does not fit.
template <typename SizeOf>
bool read_chunk(FixedMemoryStream &image, uint64_t pos, uint8_t *header, uint64_t header_size,
                const char *signature, const char *message, const char *name, SizeOf size_of, Chunk *chunk)
{
    if (!image.Seek((int64_t)pos, 0) || !image.Read(header, header_size))
    {
        DebugPrintf("%s: The %s chunk runs past the end of the file.\n", LOAD, name);
        return false;
    }
    if (!ChunkSignatureIs((const char *)header, signature))
    {
        DebugPrintf(message, LOAD);
        return false;
    }
    uint64_t size = size_of(header);
    // pos + 16 <= image size holds since the header was read.
    if (size > image.GetSize() - pos - 16)
    {
        DebugPrintf("%s: The %s chunk runs past the end of the file.\n", LOAD, name);
        return false;
    }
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

// How many of count rows fit whole in room bytes when the first row is
// first_length bytes long and every later one next_length (rows without
// values take no room at all).
uint64_t rows_within(uint64_t room, uint32_t first_length, uint32_t next_length, uint64_t count)
{
    if (count == 0 || first_length > room)
        return 0;
    if (next_length == 0)
        return count;
    return std::min<uint64_t>(count, 1 + (room - first_length) / next_length);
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
    // No buffer reads as an empty image.
    static const uint8_t no_data = 0;
    if (!buf)
    {
        buf = &no_data;
        size = 0;
    }

    // The stream only reads; it never writes to the caller's buffer.
    FixedMemoryStream image(const_cast<uint8_t *>(buf), size);

    uint8_t gfin[32], gmet[16], grec[16], gdat[16];
    GENESTRTHeader strt;
    Chunk gfin_c, gmet_c, grec_c, strt_c, gdat_c;

    if (!read_chunk(image, 0, gfin, sizeof(gfin), "GOP GFIN", "%s: unrecognized GOPGFIN signature.\n", "GFIN",
                    size64, &gfin_c))
        return false;
    if (!read_chunk(image, gfin_c.data + gfin_c.size, gmet, sizeof(gmet), "GOP GMET",
                    "%s: unrecognized GOPGMET signature.\n", "GMET", size64, &gmet_c))
        return false;
    if (!read_chunk(image, gmet_c.data + gmet_c.size, grec, sizeof(grec), "GOP GREC",
                    "%s: unrecognized GOPGREC signature.\n", "GREC", size64, &grec_c))
        return false;
    if (!read_chunk(image, grec_c.data + grec_c.size, (uint8_t *)&strt, sizeof(strt), "GENESTRT",
                    "%s: unrecognized GENESTRT signature.\n", "GENESTRT", size32, &strt_c))
        return false;
    // The second half of the string table's header belongs to its data.
    if (strt_c.size < 16)
    {
        DebugPrintf("%s: The GENESTRT chunk is too short for its header.\n", LOAD);
        return false;
    }
    if (!read_chunk(image, strt_c.data + strt_c.size, gdat, sizeof(gdat), "GOP GDAT",
                    "%s: unrecognized GOPGDAT signature.\n", "GDAT", size64, &gdat_c))
        return false;

    std::vector<std::string> strings;
    if (!ReadStrings(image, strt_c.data + 16, strt, strings) ||
        !ReadGmet(image, gmet_c.data, (size_t)gmet_c.size, strings) ||
        !ReadGrec(image, grec_c.data, (size_t)grec_c.size, strings))
        return false;

    std::vector<GopType> types;
    TypesFault fault = TypesFault::None;
    if (!GetTypes(types, &fault))
    {
        // GetTypes has reported an unknown type name itself.
        if (fault == TypesFault::NoColumn)
            DebugPrintf("%s: The table has no TYPE column.\n", LOAD);
        else if (fault == TypesFault::NumberRow)
            DebugPrintf("%s: The TYPE column holds a number, not a type name.\n", LOAD);
        return false;
    }
    return ReadGdat(image, gdat_c.data, (size_t)gdat_c.size, strings, types);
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
    // The offsets are passed over, not used.
    if (count > length / 4 || !s.Seek((int64_t)(count * 4), 0))
    {
        DebugPrintf("%s: The string offsets of GENESTRT run past the end of their chunk.\n", READ_STRINGS);
        return false;
    }
    if (strings_offset < 16 || strings_offset - 16 > length || !s.Seek((int64_t)(strings_offset - 16), 0))
    {
        DebugPrintf("%s: The string pool of GENESTRT starts outside its chunk.\n", READ_STRINGS);
        return false;
    }

    // Every string takes one byte at least.
    strings.clear();
    strings.reserve((size_t)std::min<uint64_t>(count, length - (strings_offset - 16)));
    std::string str;
    for (uint64_t i = 0; i < count; i++)
    {
        if (!s.ReadCString(str))
        {
            DebugPrintf("%s: The strings of GENESTRT run past the end of their chunk.\n", READ_STRINGS);
            return false;
        }
        strings.push_back(std::move(str));
    }
    return true;
}

bool GopFile::ReadGmet(FixedMemoryStream &stream, uint64_t position, size_t size,
                       const std::vector<std::string> &strings)
{
    static const char *const past_end = "%s: The rows of GMET run past the end of their chunk.\n";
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
        if (!s.Read16(&count))
        {
            DebugPrintf(past_end, READ_GMET);
            return false;
        }

        GopColumn column;
        column.name = strings[name_idx];
        // Room for the entries that the rest of the chunk can hold (4 bytes each).
        column.rows.reserve((size_t)std::min<uint64_t>(count, (s.GetSize() - s.Tell()) / 4));
        for (uint32_t i = 0; i < count; i++)
        {
            uint16_t kind, value;
            if (!s.Read16(&kind) || !s.Read16(&value))
            {
                DebugPrintf(past_end, READ_GMET);
                return false;
            }
            if (kind > 1)
            {
                DebugPrintf("%s: Unrecognized type %d.\n", READ_GMET, kind);
                return false;
            }

            GopRow row;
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
            column.rows.push_back(std::move(row));
        }
        columns.push_back(std::move(column));
    }
}

bool GopFile::ReadGrec(FixedMemoryStream &stream, uint64_t position, size_t size,
                       const std::vector<std::string> &strings)
{
    static const char *const past_end = "%s: The records of GREC run past the end of their chunk.\n";
    FixedMemoryStream s(stream.GetMemory(false) + position, size);

    uint32_t count;
    if (!s.Read32(&count))
    {
        DebugPrintf("%s: The record count of GREC runs past the end of its chunk.\n", READ_GREC);
        return false;
    }
    if (count > (s.GetSize() - s.Tell()) / 12)
    {
        DebugPrintf(past_end, READ_GREC);
        return false;
    }

    records.reserve(count);
    for (uint32_t i = 0; i < count; i++)
    {
        uint8_t rec[12];
        if (!s.Read(rec, sizeof(rec)))
        {
            DebugPrintf(past_end, READ_GREC);
            return false;
        }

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
    static const char *const numbers_past_end = "%s: The per-row numbers of GDAT run past the end of their chunk.\n";
    static const char *const rows_past_end = "%s: The rows of GDAT run past the end of their chunk.\n";
    FixedMemoryStream s(stream.GetMemory(false) + position, size);

    uint32_t row_size, row_count, data_offset;
    if (!s.Read32(&row_size) || !s.Read32(&row_count) || !s.Seek(4, 1) || !s.Read32(&data_offset))
    {
        DebugPrintf("%s: The row count and data offset of GDAT run past the end of their chunk.\n", READ_GDAT);
        return false;
    }
    (void)row_size;

    // The chunk holds at least the 16 bytes just read.
    if (row_count > (size - 16) / 4)
    {
        DebugPrintf(numbers_past_end, READ_GDAT);
        return false;
    }
    if (data_offset > size)
    {
        DebugPrintf("%s: The data offset of GDAT lies past the end of its chunk.\n", READ_GDAT);
        return false;
    }

    // Neither can fail after the tests above.
    row_unks.resize(row_count);
    if (!s.Seek(16, 0) || !s.Read(row_unks.data(), (uint64_t)row_count * 4) || !s.Seek(data_offset, 0))
    {
        DebugPrintf(numbers_past_end, READ_GDAT);
        return false;
    }
    for (uint32_t &unk : row_unks)
        unk = val32(unk);

    std::vector<const GopTypeInfo *> infos;
    for (GopType t : types)
        infos.push_back(GetGopTypeInfo(t));

    // The first row is laid out from the data offset, which need not be a
    // multiple of 4 (alignment counts from the chunk's start); it ends at a
    // multiple of 4, so every later row has one layout. These two lengths
    // decide both how many rows fit and where each one is read. Each row is
    // copied out of the image in one piece and decoded from the copy.
    std::vector<uint32_t> first_offsets, next_offsets;
    const uint32_t first_length = LayoutRow(types, data_offset, &first_offsets);
    const uint32_t next_length = LayoutRow(types, 0, &next_offsets);
    const uint64_t whole = rows_within(size - data_offset, first_length, next_length, row_count);
    std::vector<uint8_t> buf(std::max(first_length, next_length));

    rows.reserve((size_t)whole);
    GDatRow row;
    GDatValue v;
    for (uint64_t r = 0; r < row_count; r++)
    {
        const std::vector<uint32_t> &offsets = r ? next_offsets : first_offsets;
        // Of the row that runs past the chunk's end, the values before the end are read.
        const bool cut = r == whole;
        const uint64_t length = cut ? s.GetSize() - s.Tell() : (r ? next_length : first_length);
        if (length && !s.Read(buf.data(), length))
        {
            DebugPrintf(rows_past_end, READ_GDAT);
            return false;
        }

        row.Clear();
        for (size_t k = 0; k < types.size(); k++)
        {
            const GopTypeInfo *info = infos[k];
            const uint32_t at = offsets[k];
            if (at + info->size > length)
                break;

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
        if (cut)
        {
            DebugPrintf(rows_past_end, READ_GDAT);
            return false;
        }
        rows.push_back(row);
    }
    return true;
}
