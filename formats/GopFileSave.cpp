// Writing the binary form. What the file's fields cannot hold (16-bit string
// indices and row counts in GMET and GREC, 32-bit chunk sizes) is refused
// with a message, never written wrapped.
#include "GopFile.h"

#include <algorithm>
#include <cstring>

#include "ApkChunks.h"
#include "MemoryStream.h"
#include "debug.h"

namespace
{

// Each of these names opens the messages of its function, as their first %s.
const char *const SAVE = "virtual uint8_t* GopFile::Save(uint64_t*)";
const char *const WRITE_GMET =
    "bool GopFile::WriteGmet(Stream&, const std::unordered_map<std::basic_string<char>, unsigned int>&) const";
const char *const WRITE_GREC =
    "bool GopFile::WriteGrec(Stream&, const std::unordered_map<std::basic_string<char>, unsigned int>&) const";
const char *const WRITE_GDAT =
    "bool GopFile::WriteGdat(Stream&, const std::unordered_map<std::basic_string<char>, unsigned int>&) const";

// The largest number a 16-bit field of GMET or GREC can hold; indices and row counts above it are
// refused rather than cut down.
const uint32_t MAX_16 = 0xFFFF;

// Writes a 16-byte chunk header: the signature and a 64-bit size.
bool write_header(Stream &stream, const char *signature, uint64_t size)
{
    // The size goes out as the 8 bytes of the uint64_t as they lie in memory, right after the 8
    // signature bytes, so every header is 16 bytes.
    return stream.Write(signature, 8) && stream.Write(&size, sizeof(size));
}

// Pads the chunk that started at start to 16 and writes its header again
// with the size of what follows the header.
bool finish_chunk(Stream &stream, uint64_t start, const char *signature)
{
    // Padding comes first, so the size written includes it. For example, a chunk that starts at 32
    // and ends at 75 is padded to 80 and gets size 80 - 32 - 16 = 32.
    if (!stream.Align(16))
        return false;
    uint64_t end = stream.Tell();
    uint64_t size = end - start - 16;
    // The header has room for 64 bits, but sizes past 32 bits are refused.
    if (size > 0xFFFFFFFFu)
        return false;
    // After the header is patched, the stream is returned to the chunk's end so that the next
    // chunk follows it.
    return stream.Seek((int64_t)start, 0) && write_header(stream, signature, size) &&
           stream.Seek((int64_t)end, 0);
}

bool write16(Stream &stream, uint32_t v)
{
    // v is cut to 16 bits here, so callers must check the range first: index16 does this for
    // indices, and WriteGmet does it for row counts.
    uint16_t u = stream.val16((uint16_t)v);
    return stream.Write(&u, sizeof(u));
}

// The index of a text that GMET or GREC refers to, checked against their
// 16-bit fields. False with a message when the text is not in the map
// (missing, the message's text) or its index does not fit.
bool index16(const GopStringMap &map, const std::string &text, const char *func, const char *chunk,
             const char *missing, uint32_t *idx)
{
    // Because a text is found by its content, equal texts share one index.
    auto it = map.find(text);
    if (it == map.end())
    {
        DebugPrintf("%s: %s", func, missing);
        return false;
    }
    if (it->second > MAX_16)
    {
        DebugPrintf("%s: %s cannot refer to string %u (\"%s\"): it stores string indices in 16 bits, "
                    "at most %u.\n",
                    func, chunk, it->second, text.c_str(), MAX_16);
        return false;
    }
    *idx = it->second;
    return true;
}

} // namespace

uint8_t *GopFile::Save(uint64_t *psize)
{
    // GDAT takes its row count from rows but writes its per-row numbers from row_unks, so the two
    // must match.
    if (rows.size() != row_unks.size())
    {
        DebugPrintf("%s: %zu data rows but %zu per-row numbers.\n", SAVE, rows.size(), row_unks.size());
        return nullptr;
    }

    // The string table is built in a stream of its own because GMET and GREC need its map, yet it
    // follows them in the file: GFIN, GMET, GREC, GENESTRT, GDAT, then the end marker, the order
    // in which Load reads the chunks.
    MemoryStream out, strings;
    GopStringMap map;

    static const uint32_t gfin_words[4] = {2, 1, 0, 0};
    // GFIN declares 16 data bytes, the four words below, so GMET starts at offset 32.
    bool ok = write_header(out, "GOP GFIN", 16);
    for (uint32_t w : gfin_words)
        ok = ok && out.Write32(w);

    ok = ok && WriteStrings(strings, map) && WriteGmet(out, map) && WriteGrec(out, map);
    ok = ok && out.Write(strings.GetMemory(false), strings.GetSize());

    // Room for the data rows and the end chunk in one piece, so that the
    // buffer is not copied again and again while it grows.
    std::vector<GopType> types;
    if (ok && GetTypes(types))
    {
        uint64_t here = out.GetSize();
        // The estimate is the 16-byte header, the four 32-bit fields, the per-row numbers padded
        // to 16, the rows padded to 16, and the end marker. For 3 rows of 8 bytes this is 32 + 16
        // + 32 + 16 = 96. When GetTypes fails, no room is reserved, and WriteGdat fails on the
        // same test.
        uint64_t gdat = 32 + ((uint64_t)row_unks.size() * 4 + 15) / 16 * 16 +
                        ((uint64_t)CalculateGDatValueSize(types) * rows.size() + 15) / 16 * 16 + 16;
        ok = out.Resize(here + gdat) && out.Resize(here);
    }
    ok = ok && WriteGdat(out, map);
    // The end marker is 8 bytes and is padded to 16.
    ok = ok && out.Write("GENEEOF ", 8) && out.Align(16);
    if (!ok)
        return nullptr;

    *psize = out.GetSize();
    return out.GetMemory(true);
}

bool GopFile::WriteStrings(Stream &stream, GopStringMap &map) const
{
    // Indices go out in order of first addition, so the order of the calls below fixes every
    // index, and a duplicate keeps its first index.
    map.clear();
    // Pointers to the map's keys, in index order (the keys never move).
    std::vector<const std::string *> order;
    auto add = [&](const std::string &s) {
        auto r = map.emplace(s, (uint32_t)order.size());
        if (r.second)
            order.push_back(&r.first->first);
    };

    // The empty text takes index 0, and ReadGmet treats a column name index of 0 as the end of the
    // list. This is why WriteGmet refuses empty column names.
    add("");
    add("SelfId");
    for (const GrecEntry &e : records)
        add(e.name);

    GDatValue v;
    for (const GDatRow &row : rows)
    {
        size_t cursor = 0;
        while (row.Next(&cursor, v))
        {
            const GopTypeInfo *info = GetGopTypeInfo(v.type);
            // Values of an unknown type are passed over here.
            if (info && info->kind == GopKind::Text)
                add(v.str);
        }
    }

    for (const GopColumn &c : columns)
    {
        add(c.name);
        for (const GopRow &r : c.rows)
        {
            if (r.is_string)
                add(r.str);
        }
    }

    std::vector<GopType> types;
    // Without a TYPE column that holds only type names there is no row descriptor, and so no
    // string table.
    if (!GetTypes(types))
        return false;
    add("ENDSWPSTR");
    add(BuildTypesString(types));

    uint64_t pool = 0;
    for (const std::string *s : order)
        pool += s->size() + 1;
    // Every string takes its length plus its terminator, and the offsets into the pool are 32-bit.
    if (pool > 0xFFFFFFFFu)
        return false;

    uint64_t start = stream.Tell();
    GENESTRTHeader hdr;
    memcpy(hdr.signature, "GENESTRT", 8);
    // The sizes and the pool offset are placeholders, patched once the end of the chunk is known.
    hdr.size = 0;
    hdr.reserved = 0;
    hdr.count = val32((uint32_t)order.size());
    hdr.offsets_offset = val32(16);
    hdr.strings_offset = 0;
    hdr.size_copy = 0;
    if (!stream.Write(&hdr, sizeof(hdr)))
        return false;

    // Each offset is where a string starts in the pool, and one more offset, the pool's total
    // length, closes the list. For example, "" and "SelfId" give 0, 1 and a closing 8.
    uint32_t offset = 0;
    for (const std::string *s : order)
    {
        if (!stream.Write32(offset))
            return false;
        offset += (uint32_t)s->size() + 1;
    }
    if (!stream.Write32(offset) || !stream.Align(16))
        return false;

    // Counted from 16 bytes past the chunk's start, which is how ReadStrings reads it back (it
    // subtracts 16 inside the chunk data).
    uint64_t strings_offset = stream.Tell() - start - 16;
    for (const std::string *s : order)
    {
        if (!stream.Write(s->c_str(), s->size() + 1))
            return false;
    }
    if (!stream.Align(16))
        return false;

    uint64_t end = stream.Tell();
    uint64_t size = end - start - 16;
    if (size > 0xFFFFFFFFu)
        return false;
    hdr.size = hdr.size_copy = val32((uint32_t)size);
    hdr.strings_offset = val32((uint32_t)strings_offset);
    return stream.Seek((int64_t)start, 0) && stream.Write(&hdr, sizeof(hdr)) && stream.Seek((int64_t)end, 0);
}

bool GopFile::WriteGmet(Stream &stream, const GopStringMap &map) const
{
    uint64_t start = stream.Tell();
    // The size of 0 is a placeholder that finish_chunk replaces.
    if (!write_header(stream, "GOP GMET", 0))
        return false;

    for (size_t i = 0; i < columns.size(); i++)
    {
        const GopColumn &c = columns[i];
        if (c.name.empty())
        {
            DebugPrintf("%s: GMET cannot hold column %zu: its name is empty, and read back an empty name "
                        "ends the column list, losing it and every later column.\n",
                        WRITE_GMET, i);
            return false;
        }
        if (c.rows.size() > MAX_16)
        {
            DebugPrintf("%s: GMET cannot hold column \"%s\": it has %zu rows, and GMET stores row counts in "
                        "16 bits, at most %u.\n",
                        WRITE_GMET, c.name.c_str(), c.rows.size(), MAX_16);
            return false;
        }

        uint32_t idx;
        if (!index16(map, c.name, WRITE_GMET, "GMET", "column name not found.\n", &idx))
            return false;
        if (!write16(stream, idx) || !write16(stream, (uint32_t)c.rows.size()))
            return false;

        for (const GopRow &r : c.rows)
        {
            uint32_t value = r.number;
            if (r.is_string && !index16(map, r.str, WRITE_GMET, "GMET", "row string value not found.\n", &value))
                return false;
            // A kind of 0 marks a string index and 1 a plain number, the two kinds ReadGmet
            // accepts.
            if (!write16(stream, r.is_string ? 0 : 1) || !write16(stream, value))
                return false;
        }
    }
    return finish_chunk(stream, start, "GOP GMET");
}

bool GopFile::WriteGrec(Stream &stream, const GopStringMap &map) const
{
    uint64_t start = stream.Tell();
    // The count is 32-bit, and each record then takes 12 bytes: u00, u04, the name index and u0a,
    // the layout ReadGrec reads.
    if (!write_header(stream, "GOP GREC", 0) || !stream.Write32((uint32_t)records.size()))
        return false;

    for (const GrecEntry &e : records)
    {
        uint32_t idx;
        if (!index16(map, e.name, WRITE_GREC, "GREC", "cannot find grec name.\n", &idx))
            return false;
        if (!stream.Write32(e.u00) || !stream.Write32(e.u04) || !write16(stream, idx) || !write16(stream, e.u0a))
            return false;
    }
    return finish_chunk(stream, start, "GOP GREC");
}

bool GopFile::WriteGdat(Stream &stream, const GopStringMap &map) const
{
    uint64_t start = stream.Tell();
    if (!write_header(stream, "GOP GDAT", 0))
        return false;

    std::vector<GopType> types;
    if (!GetTypes(types))
        return false;
    std::vector<const GopTypeInfo *> infos;
    for (GopType t : types)
        infos.push_back(GetGopTypeInfo(t));

    uint64_t numbers = (uint64_t)row_unks.size() * 4;
    // The rows start after the 16 bytes of fields and the per-row numbers padded to 16. For
    // example, 3 rows give 12 bytes, padded to 16, so data_offset is 32.
    uint64_t data_offset = 16 + (numbers + 15) / 16 * 16;
    if (row_unks.size() > 0xFFFFFFFFu || data_offset > 0xFFFFFFFFu)
        return false;
    // The fields are the row size, the row count, a constant 16 and the data offset. Load ignores
    // the first and skips the third.
    if (!stream.Write32(CalculateGDatValueSize(types)) || !stream.Write32((uint32_t)rows.size()) ||
        !stream.Write32(16) || !stream.Write32((uint32_t)data_offset))
        return false;
    // The per-row numbers go as one block, in host order (little-endian).
    if (!stream.Write(row_unks.data(), numbers) || !stream.Align(16))
        return false;

    // Every row starts at a multiple of 16 here, is laid out in a buffer of
    // its own (padding zero) and written in one piece.
    std::vector<uint32_t> offsets;
    // Since data_offset is a multiple of 16, a layout counted from 0 gives the same alignment as
    // one counted from the chunk's start.
    const uint32_t length = LayoutRow(types, 0, &offsets);
    std::vector<uint8_t> buf(length);

    GDatValue v;
    for (const GDatRow &row : rows)
    {
        // This check also lets the loop below call Next exactly once per type without running out
        // of values.
        if (row.Count() != types.size())
        {
            DebugPrintf("%s: mismatch between types size and gdat values size.\n", WRITE_GDAT);
            return false;
        }

        std::fill(buf.begin(), buf.end(), 0);
        size_t cursor = 0;
        for (size_t k = 0; k < infos.size(); k++)
        {
            const GopTypeInfo *info = infos[k];
            row.Next(&cursor, v);
            uint8_t *at = buf.data() + offsets[k];
            if (info->kind == GopKind::Text)
            {
                auto it = map.find(v.str);
                if (it == map.end())
                {
                    DebugPrintf("%s: cannot find gdat value string \"%s\"\n", WRITE_GDAT, v.str.c_str());
                    return false;
                }
                // A text is stored as its 32-bit string index. Indices past 16 bits are allowed
                // here, unlike in GMET and GREC.
                uint32_t idx = val32(it->second);
                memcpy(at, &idx, sizeof(idx));
            }
            else
            {
                // Only the first info->size bytes of value are used, and the rest of the slot
                // keeps the zero padding from the fill above.
                memcpy(at, v.value, info->size);
            }
        }
        if (!stream.Write(buf.data(), length))
            return false;
    }
    // The last row is padded to 16 before the size is patched in.
    return finish_chunk(stream, start, "GOP GDAT");
}
