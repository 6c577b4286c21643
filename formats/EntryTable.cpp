/*
 * Converts TOC records between their stored form and FileEntry records, and fills in every entry's
 * path by walking the directory child ranges. A directory record packs its first child index into
 * the low 32 bits of the offset field and its child count into the high 32 bits, and
 * WriteTocRecord packs them back the same way. ReadToc and BuildPath both charge copied names and
 * built paths to a Chunks::ByteBudget, which NameBudget sizes from the file's length, so one
 * budget can bound both steps.
 */
#include "EntryTable.h"

#include <algorithm>

#include "Stream.h"
#include "Utils.h"
#include "debug.h"

namespace EntryTable
{

namespace
{

// Multiplier of the file size in NameBudget.
const uint64_t NAME_MEMORY_FACTOR = 4;
// Fixed allowance added to the budget, so that tiny files still get room for their names.
const uint64_t NAME_MEMORY_SLACK = 16ULL << 20;

} // namespace

Chunks::ByteBudget NameBudget(uint64_t file_size)
{
    // Guards the multiply and add against wrapping: any size above this bound gets the largest
    // budget instead. For example, a 1 MiB file gets 4 MiB + 16 MiB = 20 MiB.
    if (file_size > (UINT64_MAX - NAME_MEMORY_SLACK) / NAME_MEMORY_FACTOR)
        return Chunks::ByteBudget(UINT64_MAX);
    return Chunks::ByteBudget(file_size * NAME_MEMORY_FACTOR + NAME_MEMORY_SLACK);
}

bool ReadToc(Stream *stream, uint32_t count, const std::vector<std::string> &names, std::vector<FileEntry> &files,
             Chunks::ByteBudget &name_room, const char *func, bool show_error)
{
    // The table grows record by record: a count larger than the stream can
    // hold fails at the first record that cannot be read.
    uint64_t size = stream->GetSize();
    uint64_t pos = stream->Tell();
    // When the position is already at or past the end, nothing is reserved.
    uint64_t room = size > pos ? size - pos : 0;
    // A damaged count such as 0xFFFFFFFF reserves only room / sizeof(TOCEntry) records, not four
    // billion.
    files.reserve(files.size() + (size_t)std::min<uint64_t>(count, room / sizeof(TOCEntry)));

    for (uint32_t i = 0; i < count; i++)
    {
        TOCEntry rec;
        if (!stream->Read(&rec, sizeof(rec)))
        {
            if (show_error)
                DebugPrintf("%s: failed to read toc entry.\n", func);
            return false;
        }

        uint32_t name_idx = stream->val32(rec.name_idx);
        // The name index is checked before it is used, so a bad index never reads outside names.
        if (name_idx >= names.size())
        {
            if (show_error)
                DebugPrintf("%s: Name index out of bounds: 0x%x > 0x%zx.\n", func, name_idx, names.size());
            return false;
        }

        // The name is charged to the budget before it is copied, so a refused name copies nothing.
        if (!name_room.Take(names[name_idx].size()))
        {
            if (show_error)
                DebugPrintf("%s: Entry names take more memory than the file allows (entry 0x%x).\n", func, i);
            return false;
        }

        FileEntry e;
        e.attributes = stream->val32(rec.attributes);
        if (e.attributes != APK_ATTR_STORED && e.attributes != APK_ATTR_COMPRESSED &&
            e.attributes != APK_ATTR_DIRECTORY)
        {
            // Printed even when show_error is false, and the entry is still appended.
            DebugPrintf("%s: warning, unrecognized attribute 0x%x.\n", func, e.attributes);
        }
        e.name = names[name_idx];
        e.pack_idx = stream->val32(rec.pack_idx);
        if (e.IsDirectory())
        {
            // For example, a stored value of 0x0000000300000005 gives first child 5 and a child
            // count of 3; the size fields are not read for directories.
            uint64_t children = stream->val64(rec.offset);
            e.first_child = (uint32_t)children;
            e.child_count = (uint32_t)(children >> 32);
        }
        else
        {
            e.offset = stream->val64(rec.offset);
            e.size = stream->val64(rec.size);
            e.compressed_size = stream->val64(rec.compressed_size);
        }
        files.push_back(std::move(e));
    }
    return true;
}

bool WriteTocRecord(Stream *stream, const FileEntry &entry, uint32_t name_idx)
{
    TOCEntry rec;
    rec.attributes = stream->val32(entry.attributes);
    rec.name_idx = stream->val32(name_idx);
    rec.pack_idx = stream->val32(entry.pack_idx);
    rec.reserved = 0;
    if (entry.IsDirectory())
    {
        // Mirrors the unpacking in ReadToc, so a read-back record yields the same child range; a
        // directory's size fields are written as zero.
        rec.offset = stream->val64(((uint64_t)entry.child_count << 32) | entry.first_child);
        rec.size = 0;
        rec.compressed_size = 0;
    }
    else
    {
        rec.offset = stream->val64(entry.offset);
        rec.size = stream->val64(entry.size);
        rec.compressed_size = stream->val64(entry.compressed_size);
    }
    return stream->Write(&rec, sizeof(rec));
}

// Walks the tree depth-first, in the order a recursive walk would take, with
// an explicit stack so that no chain of directories is deep enough to
// exhaust the call stack.
bool BuildPath(std::vector<FileEntry> &files, size_t index, const std::string &parent_path,
               std::vector<bool> &visited, Chunks::ByteBudget &name_room, const char *func)
{
    struct Frame
    {
        // Children are the half-open index range [next, end) of the table.
        size_t dir;         // the directory whose children are walked
        uint32_t next;      // next child index
        uint32_t end;
    };

    std::vector<Frame> stack;
    auto enter = [&](size_t dir) {
        visited[dir] = true;
        uint32_t first = files[dir].first_child;
        // A range that wraps past 2^32, such as first 0xFFFFFFFE with count 4 (end 2), fails first
        // < end and pushes no frame, so those children are skipped. So does an empty range.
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
        // The frame advances before the child is handled, so a return to this frame resumes at the
        // next child.
        uint32_t j = top.next++;
        if (j >= files.size())
        {
            DebugPrintf("%s: Index out of bounds (0x%zx/0x%zx).\n", func, (size_t)j, files.size());
            return false;
        }
        // Only directories are ever marked, so a file listed in two ranges has its path rebuilt by
        // the later one.
        if (visited[j])
            continue;

        // Children of the starting directory use parent_path. Other directories had their own path
        // set before enter pushed their frame.
        const std::string &parent = dir == index ? parent_path : files[dir].path;
        files[j].path = Utils::MakePathString(parent, files[j].name);
        if (files[j].path.size() > MAX_PATH_LENGTH)
        {
            DebugPrintf("%s: Path of entry 0x%zx is too long.\n", func, (size_t)j);
            return false;
        }
        if (!name_room.Take(files[j].path.size()))
        {
            DebugPrintf("%s: Paths take more memory than the file allows (entry 0x%zx).\n", func, (size_t)j);
            return false;
        }
        // The new frame is on top, so the directory's children are walked before its later
        // siblings, giving depth-first order.
        if (files[j].IsDirectory())
            enter(j);   // may move the stack; top is not used again here
    }
    return true;
}

} // namespace EntryTable
