/*
 * Keeps a stream's bytes in one new[] buffer. The first file_size bytes are content, capacity
 * bytes are allocated, and file_pos stays between 0 and file_size. Resize is the only place that
 * reallocates to grow: Write reaches it through Stream::Grow, Load and LoadFromFile call it
 * directly, and it zero-fills every byte it newly exposes. GetMemory, SetMemory and Copy hand
 * over, replace or duplicate the whole buffer, and FastRead returns pointers into it that last
 * until the buffer is replaced or freed.
 */
#include "MemoryStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "UtilsFile.h"
#include "debug.h"
#include "platform.h"

namespace
{

#ifdef TT_FUZZ_BUILD
// Fuzz builds run a loader millions of times on inputs of a few kilobytes;
// a 4 MiB buffer per stream would spend most of each run mapping and
// poisoning memory that is never touched. Only the capacity differs.
const uint64_t DEFAULT_GROW_STEP = 0x10000;    // 64 KiB
#else
// Each reallocation adds this much to the old capacity, unless the requested size is larger still.
const uint64_t DEFAULT_GROW_STEP = 0x400000;   // 4 MiB
#endif
// No in-memory image comes near this; a larger request is refused instead of
// being handed to the allocator.
const uint64_t MAX_MEMORY_SIZE = 1ULL << 40;

// LoadFromFile treats a file size equal to this as a failed stat.
const uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;

// Declared noreturn so CHECK_INVARIANT can use it as the void branch of a conditional, and
// execution never continues past a broken invariant.
[[noreturn]] void invariant_failed(const char *text, const char *file, int line)
{
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", text, file, line);
    abort();
}

} // namespace

// The buffer invariants are checked in every build type: a violation is a
// fault in this class, and going on would reach outside the buffer.
#define CHECK_INVARIANT(cond) ((cond) ? (void)0 : invariant_failed(#cond, __FILE__, __LINE__))

MemoryStream::MemoryStream()
    : mem(nullptr), file_size(0), file_pos(0), capacity(0), grow_step((uint32_t)DEFAULT_GROW_STEP)
{
    big_endian = false;
}

MemoryStream::~MemoryStream()
{
    delete[] mem;
}

uint64_t MemoryStream::GetSize() const
{
    return file_size;
}

uint64_t MemoryStream::Tell()
{
    return file_pos;
}

// There are three cases. Size 0 frees everything. A size within the current capacity only moves
// file_size and zeroes any newly exposed bytes. Anything larger reallocates. Example with
// grow_step 4 MiB and capacity 4 MiB: Resize(5 MiB) gives capacity 8 MiB, and Resize(20 MiB) gives
// exactly 20 MiB.
bool MemoryStream::Resize(uint64_t size)
{
    if (size == 0)
    {
        delete[] mem;
        mem = nullptr;
        file_size = file_pos = capacity = 0;
        return true;
    }

    if (mem && size <= capacity)
    {
        if (size > file_size)
            memset(mem + file_size, 0, (size_t)(size - file_size));
        file_size = size;
        // Shrinking can leave the position past the new end, so it is clamped to keep file_pos <=
        // file_size.
        if (file_pos > size)
            file_pos = size;
        CHECK_INVARIANT(file_size <= capacity);
        return true;
    }

    if (size > MAX_MEMORY_SIZE)
        return false;

    // Growth is at least grow_step, so a run of small Writes does not reallocate each time.
    uint64_t new_capacity = mem ? capacity + grow_step : grow_step;
    if (new_capacity < size)
        new_capacity = size;

    // A failed allocation returns false and leaves the old buffer, size and position as they were.
    uint8_t *new_mem = new (std::nothrow) uint8_t[(size_t)new_capacity];
    if (!new_mem)
        return false;

    if (mem)
    {
        // Only the content is carried over; the memset below zeroes the new range up to the
        // requested size.
        memcpy(new_mem, mem, (size_t)file_size);
        delete[] mem;
    }
    else
    {
        CHECK_INVARIANT(file_size == 0 && file_pos == 0 && capacity == 0);
    }
    memset(new_mem + file_size, 0, (size_t)(size - file_size));

    mem = new_mem;
    capacity = new_capacity;
    file_size = size;
    CHECK_INVARIANT(file_size <= capacity);
    return true;
}

// file_size - file_pos cannot underflow because file_pos never exceeds file_size. A read that is
// too long fails without copying anything or moving the position.
bool MemoryStream::Read(void *buf, uint64_t size)
{
    if (!mem || size > file_size - file_pos)
        return false;
    if (size == 0)
        return true;
    memcpy(buf, mem + file_pos, (size_t)size);
    file_pos += size;
    CHECK_INVARIANT(file_pos <= file_size);
    return true;
}

bool MemoryStream::Write(const void *buf, uint64_t size)
{
    if (size == 0)
        return true;

    // Write only overwrites up to file_size, so a longer write first grows the content by the
    // missing bytes. Example: size 10, position 8, a 5-byte write calls Grow(3), and the size
    // becomes 13.
    uint64_t room = file_size - file_pos;
    if (!mem || size > room)
    {
        uint64_t need = mem ? size - room : size;
        // Grow takes a signed delta, so a need beyond INT64_MAX is refused before the cast.
        if (need > (uint64_t)INT64_MAX || !Grow((int64_t)need))
            return false;
    }
    // The room is checked again after growing, so the memcpy below never runs past file_size,
    // whatever the virtual Resize did.
    if (!mem || size > file_size - file_pos)
        return false;

    memcpy(mem + file_pos, buf, (size_t)size);
    file_pos += size;
    CHECK_INVARIANT(file_pos <= file_size);
    return true;
}

bool MemoryStream::Seek(int64_t offset, int origin)
{
    uint64_t target;
    if (!SeekTarget(offset, origin, file_pos, file_size, &target))
        return false;
    file_pos = target;
    return true;
}

// Pads with zero bytes up to the next multiple of alignment. Example: position 5 with alignment 4
// gives r 1 and k 3, so three zeros are written and the position becomes 8.
bool MemoryStream::Align(uint32_t alignment)
{
    if (alignment == 0)
        return false;
    uint64_t r = file_pos % alignment;
    if (r == 0)
        return true;

    uint64_t k = alignment - r;
    // When the padding fits in the allocated capacity, it is written straight into the buffer and
    // file_size is extended if the padding runs past it. Otherwise each byte goes through Write,
    // which grows the buffer.
    if (mem && k <= capacity - file_pos)
    {
        memset(mem + file_pos, 0, (size_t)k);
        file_pos += k;
        if (file_size < file_pos)
            file_size = file_pos;
        return true;
    }

    static const uint8_t zero = 0;
    for (uint64_t i = 0; i < k; i++)
        if (!Write(&zero, 1))
            return false;
    return true;
}

// Sets the size and copies buf over all of it. The position is not reset to 0; Resize only clamps
// it when it would pass the new end.
bool MemoryStream::Load(const uint8_t *buf, uint64_t size)
{
    if (!Resize(size))
        return false;
    if (size > 0)
        memcpy(mem, buf, (size_t)size);
    return true;
}

bool MemoryStream::LoadFromFile(const std::string &path, bool show_error)
{
    static const char *const FUNC = "virtual bool MemoryStream::LoadFromFile(const string&, bool)";

    uint64_t size = Utils::GetFileSize(path);
    if (size == ALL_ONES)
    {
        if (show_error)
            DebugPrintf("%s: Cannot stat file \"%s\"\n", FUNC, path.c_str());
        return false;
    }

    FILE *f = Platform::OpenFile(path, "rb");
    if (!f)
    {
        if (show_error)
            DebugPrintf("%s: Cannot open file \"%s\".\n", FUNC, path.c_str());
        return false;
    }

    // After a short read the stream keeps the new size, holding whatever fread delivered, and the
    // call returns false.
    bool ok = Resize(size);
    if (ok && size > 0)
        ok = fread(mem, 1, (size_t)size, f) == (size_t)size;
    fclose(f);
    return ok;
}

// The caller owns the returned new[] copy. An empty stream gives null and leaves *psize unchanged.
uint8_t *MemoryStream::Save(uint64_t *psize)
{
    if (!mem || file_size == 0)
        return nullptr;
    uint8_t *buf = new (std::nothrow) uint8_t[(size_t)file_size];
    if (!buf)
        return nullptr;
    memcpy(buf, mem, (size_t)file_size);
    *psize = file_size;
    return buf;
}

bool MemoryStream::SaveToFile(const std::string &path, bool show_error, bool build_path)
{
    return Utils::WriteFileBool(path, mem, file_size, show_error, build_path);
}

// Unlinking does not free the buffer and keeps grow_step. Without unlink the stream still owns the
// pointer.
uint8_t *MemoryStream::GetMemory(bool unlink)
{
    uint8_t *ret = mem;
    if (unlink && mem)
    {
        mem = nullptr;
        file_size = file_pos = capacity = 0;
    }
    return ret;
}

// capacity is set to size, so the next Write past the end reallocates. Passing the current buffer
// does not free it.
void MemoryStream::SetMemory(void *buf, uint64_t size)
{
    if ((uint8_t *)buf != mem)
        delete[] mem;
    mem = (uint8_t *)buf;
    file_size = capacity = size;
    if (file_pos > size)
        file_pos = size;
}

// The pointer stays valid until Resize reallocates or another call replaces or frees the buffer.
bool MemoryStream::FastRead(uint8_t **pbuf, uint64_t size)
{
    if (!mem || size > file_size - file_pos)
        return false;
    *pbuf = mem + file_pos;
    file_pos += size;
    return true;
}

// Copies all capacity bytes, not only the content, together with the size and the position. If the
// allocation fails, this stream is left empty and keeps its own grow_step.
void MemoryStream::Copy(const MemoryStream &other)
{
    if (&other == this)
        return;

    delete[] mem;
    mem = nullptr;
    file_size = file_pos = capacity = 0;

    if (other.mem && other.capacity > 0)
    {
        mem = new (std::nothrow) uint8_t[(size_t)other.capacity];
        if (!mem)
            return;
        memcpy(mem, other.mem, (size_t)other.capacity);
        file_size = other.file_size;
        file_pos = other.file_pos;
        capacity = other.capacity;
    }
    grow_step = other.grow_step;
}
