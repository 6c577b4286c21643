#include "ApkChunks.h"

#include <cstring>
#include <new>

#include "Stream.h"
#include "debug.h"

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

namespace
{

const char *const APK_READ_STRINGS = "bool ApkFile::ReadStrings(uint64_t, std::vector<std::basic_string<char> >&, bool)";
const char *const IDX_READ_STRINGS = "bool IdxFile::ReadStrings(Stream*, uint64_t, std::vector<std::basic_string<char> >&)";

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

bool ReadStrings(Stream *stream, uint64_t position, std::vector<std::string> &list, TableForm form,
                 bool show_error, uint64_t max_length, uint64_t *shared_room)
{
    const bool apk = form == TableForm::Archive;
    const char *func = apk ? APK_READ_STRINGS : IDX_READ_STRINGS;
    const uint64_t size = stream->GetSize();

    if (position > (uint64_t)INT64_MAX || !stream->Seek((int64_t)position, 0))
    {
        if (show_error)
        {
            if (apk)
                DebugPrintf("%s: Early end of file (2).\n", func);
            else
                DebugPrintf("%s: Early end of file.\n", func);
        }
        return false;
    }

    GENESTRTHeader hdr;
    if (!stream->Read(&hdr, sizeof(hdr)))
        return false;

    if (!ChunkSignatureIs(hdr.signature, "GENESTRT"))
    {
        if (show_error)
            DebugPrintf("%s: Invalid GENESTRT signature.\n", func);
        return false;
    }

    // The offset table lies directly behind the header; a count it cannot
    // fit into the rest of the file fails before anything is sized from it.
    uint32_t count = stream->val32(hdr.count);
    uint64_t table_start = position + sizeof(hdr);
    uint64_t room = size > table_start ? size - table_start : 0;
    std::vector<uint32_t> offsets;
    bool offsets_ok = (uint64_t)count * 4 <= room;
    if (offsets_ok)
    {
        offsets.resize(count);
        offsets_ok = count == 0 || stream->Read(offsets.data(), (uint64_t)count * 4);
    }
    if (!offsets_ok)
    {
        if (show_error)
        {
            if (apk)
                DebugPrintf("%s: Early end of file (3).\n", func);
            else
                DebugPrintf("%s: Early end of file (2).\n", func);
        }
        return false;
    }

    list.resize(count);
    if (count == 0)
        return true;

    // Every string of a table is stored in its pool, so all of them together
    // cannot be longer than the bytes from the pool's start to the end.
    uint64_t pool = position + 16 + stream->val32(hdr.strings_offset);
    uint64_t budget = size > pool ? size - pool : 0;
    if (shared_room && *shared_room < budget)
        budget = *shared_room;
    const uint64_t start_budget = budget;
    uint64_t limit = max_length ? max_length : UINT64_MAX;

    WindowReader reader(stream);
    for (uint32_t i = 0; i < count; i++)
    {
        uint64_t target = pool + stream->val32(offsets[i]);
        if (target > size)
        {
            if (show_error)
            {
                if (apk)
                    DebugPrintf("%s: Early end of file (4).\n", func);
                else
                    DebugPrintf("%s: Early end of file (3).\n", func);
            }
            return false;
        }

        // Room for the text, its NUL being counted in the budget too: with
        // no budget left not even an empty string fits.
        uint64_t room_left = budget ? budget - 1 : 0;
        bool too_long = false;
        bool read = budget > 0 && reader.ReadString(target, list[i], limit < room_left ? limit : room_left, &too_long);
        if (budget == 0)
            too_long = target < size;
        if (!read)
        {
            if (show_error)
            {
                if (too_long && limit < room_left)
                    DebugPrintf("%s: String 0x%x is too long.\n", func, i);
                else if (too_long)
                    DebugPrintf("%s: Strings larger than the file (string 0x%x).\n", func, i);
                else if (apk)
                    DebugPrintf("%s: Early end of file (5).\n", func);
                else
                    DebugPrintf("%s: Early end of file (4).\n", func);
            }
            return false;
        }
        budget -= list[i].size() + 1;
    }
    if (shared_room)
        *shared_room -= start_budget - budget;
    return true;
}

} // namespace Chunks
