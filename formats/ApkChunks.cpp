#include "ApkChunks.h"

#include <cstring>

#include "Stream.h"

bool ChunkSignatureIs(const char *signature, const char *sig)
{
    return memcmp(signature, sig, 8) == 0;
}

namespace Chunks
{

void BuildNamesTable(const std::vector<std::string> &list, NameMap &map)
{
    map.clear();
    uint32_t offset = 0;
    for (size_t i = 0; i < list.size(); i++)
    {
        map[list[i]] = ((uint64_t)i << 32) | offset;
        offset += (uint32_t)list[i].size() + 1;
    }
}

bool WriteNamesTable(Stream *stream, const std::vector<std::string> &list, const NameMap &map)
{
    uint64_t start = stream->Tell();

    GENESTRTHeader hdr;
    memcpy(hdr.signature, "GENESTRT", 8);
    hdr.size = 0;
    hdr.reserved = 0;
    hdr.count = stream->val32((uint32_t)list.size());
    hdr.offsets_offset = stream->val32(16);
    hdr.strings_offset = 0;
    hdr.size_copy = 0;
    if (!stream->Write(&hdr, sizeof(hdr)))
        return false;

    // The offsets go out in one write: the table can hold many names.
    std::vector<uint32_t> offsets;
    offsets.reserve(list.size());
    for (const std::string &name : list)
    {
        auto it = map.find(name);
        if (it == map.end())
            return false;
        offsets.push_back(stream->val32((uint32_t)it->second));
    }
    if (!offsets.empty() && !stream->Write(offsets.data(), offsets.size() * sizeof(uint32_t)))
        return false;
    if (!stream->Align(16))
        return false;

    hdr.strings_offset = stream->val32((uint32_t)(stream->Tell() - start - 16));

    std::string pool;
    for (const std::string &name : list)
    {
        pool += name;
        pool += '\0';
    }
    if (!pool.empty() && !stream->Write(pool.data(), pool.size()))
        return false;
    if (!stream->Align(16))
        return false;

    if (!stream->Write("GENEEOF ", 8) || !stream->Align(16))
        return false;

    uint64_t end = stream->Tell();
    hdr.size = hdr.size_copy = stream->val32((uint32_t)(end - start - 32));

    if (!stream->Seek((int64_t)start, 0) || !stream->Write(&hdr, sizeof(hdr)))
        return false;
    return stream->Seek((int64_t)end, 0);
}

uint64_t NamesTableSize(const std::vector<std::string> &list)
{
    auto align16 = [](uint64_t n) { return (n + 15) & ~(uint64_t)15; };
    uint64_t pool = 0;
    for (const std::string &name : list)
        pool += name.size() + 1;
    return align16(sizeof(GENESTRTHeader) + 4 * (uint64_t)list.size()) + align16(pool) + sizeof(GENEEOFHeader);
}

namespace
{

// Reads the file through a window, so that strings that lie one after the
// other cost one read per window instead of one per byte.
class WindowReader
{
public:
    explicit WindowReader(Stream *s) : stream(s), size(s->GetSize()) {}

    // Appends the bytes from pos up to the next NUL to out. False when the
    // end of the stream comes first (or a read fails), or when the text
    // would pass limit bytes; *too_long tells the latter.
    bool ReadString(uint64_t pos, std::string &out, uint64_t limit, bool *too_long)
    {
        *too_long = false;
        for (;;)
        {
            if (pos >= size)
                return false;
            if (pos < win_start || pos >= win_start + win.size())
            {
                if (!Fill(pos))
                    return false;
            }
            size_t at = (size_t)(pos - win_start);
            const char *p = win.data() + at;
            size_t avail = win.size() - at;
            const void *nul = memchr(p, 0, avail);
            size_t n = nul ? (size_t)((const char *)nul - p) : avail;
            if ((uint64_t)out.size() + n > limit)
            {
                // Too long only when the text does end inside the stream;
                // one running off its end is a short read like any other.
                *too_long = HasNulFrom(pos);
                return false;
            }
            out.append(p, n);
            if (nul)
                return true;
            pos += n;
        }
    }

private:
    static const uint64_t WINDOW = 0x10000;

    bool HasNulFrom(uint64_t pos)
    {
        while (pos < size)
        {
            if ((pos < win_start || pos >= win_start + win.size()) && !Fill(pos))
                return false;
            size_t at = (size_t)(pos - win_start);
            if (memchr(win.data() + at, 0, win.size() - at))
                return true;
            pos = win_start + win.size();
        }
        return false;
    }

    bool Fill(uint64_t pos)
    {
        uint64_t n = size - pos < WINDOW ? size - pos : WINDOW;
        win.resize((size_t)n);
        win_start = pos;
        if (!stream->Seek((int64_t)pos, 0) || !stream->Read(&win[0], n))
        {
            win.clear();
            return false;
        }
        return true;
    }

    Stream *stream;
    uint64_t size;
    std::string win;
    uint64_t win_start = 0;
};

} // namespace

StringsResult ReadStrings(Stream *stream, uint64_t position, std::vector<std::string> &list,
                          uint64_t max_length, ByteBudget *budget)
{
    StringsResult result;
    auto fail = [&result](StringsFailure why, uint32_t index = 0) {
        result.failure = why;
        result.index = index;
        return result;
    };
    const uint64_t size = stream->GetSize();

    if (position > (uint64_t)INT64_MAX || !stream->Seek((int64_t)position, 0))
        return fail(StringsFailure::SeekToTable);

    GENESTRTHeader hdr;
    if (!stream->Read(&hdr, sizeof(hdr)))
        return fail(StringsFailure::Header);
    if (!ChunkSignatureIs(hdr.signature, "GENESTRT"))
        return fail(StringsFailure::Signature);

    // The offset table lies directly behind the header; a count it cannot
    // fit into the rest of the file fails before anything is sized from it.
    uint32_t count = stream->val32(hdr.count);
    uint64_t table_start = position + sizeof(hdr);
    uint64_t room = size > table_start ? size - table_start : 0;
    if ((uint64_t)count * 4 > room)
        return fail(StringsFailure::OffsetTable);
    std::vector<uint32_t> offsets(count);
    if (count != 0 && !stream->Read(offsets.data(), (uint64_t)count * 4))
        return fail(StringsFailure::OffsetTable);

    list.resize(count);
    if (count == 0)
        return result;

    // Every string of a table is stored in its pool, so all of them together
    // cannot be longer than the bytes from the pool's start to the end.
    uint64_t pool = position + 16 + stream->val32(hdr.strings_offset);
    ByteBudget left(size > pool ? size - pool : 0);
    if (budget && budget->Left() < left.Left())
        left = *budget;
    const uint64_t start_left = left.Left();
    const uint64_t limit = max_length ? max_length : UINT64_MAX;

    WindowReader reader(stream);
    for (uint32_t i = 0; i < count; i++)
    {
        uint64_t target = pool + stream->val32(offsets[i]);
        if (target > size)
            return fail(StringsFailure::SeekToString, i);

        // Room for the text, its NUL being counted in the budget too: with
        // nothing left not even an empty string fits.
        if (left.Left() == 0)
            return fail(target < size ? StringsFailure::OverBudget : StringsFailure::StringByte, i);
        uint64_t room_left = left.Left() - 1;
        bool too_long = false;
        if (!reader.ReadString(target, list[i], limit < room_left ? limit : room_left, &too_long))
        {
            if (!too_long)
                return fail(StringsFailure::StringByte, i);
            return fail(limit < room_left ? StringsFailure::TooLong : StringsFailure::OverBudget, i);
        }
        left.Take(list[i].size() + 1);
    }
    if (budget)
        budget->Take(start_left - left.Left());
    return result;
}

} // namespace Chunks
