/*
 * Wraps a C FILE handle as a Stream with 64-bit positions over a window of the file. file_pos and
 * file_size are relative to region_start, so every handle seek adds region_start. Any path that
 * moves the handle behind the stream's back sets last_op to OP_NONE, and PrepareTransfer then
 * seeks before the next transfer.
 */
#include "FileStream.h"

#include <cerrno>
#include <new>

#include "UtilsFile.h"
#include "UtilsRandom.h"
#include "debug.h"
#include "platform.h"

FileStream::FileStream(const std::string &mode)
    : fp(nullptr), mode(mode), file_size(0), file_pos(0), capacity(0), region_start(0), real_size(0),
      last_op(OP_NONE)
{
    big_endian = false;
}

FileStream::~FileStream()
{
    Reset();
}

bool FileStream::Reset()
{
    // Both the flush and the close are attempted, and either failing makes the result false. path
    // is left as it was.
    bool ok = true;
    if (fp)
    {
        // Buffered data that cannot be written shows up here, not in Write.
        if (fflush(fp) != 0)
            ok = false;
        if (Platform::CloseFile(fp) != 0)
            ok = false;
        fp = nullptr;
    }
    file_size = file_pos = capacity = region_start = real_size = 0;
    last_op = OP_NONE;
    big_endian = false;
    return ok;
}

bool FileStream::Close()
{
    return Reset();
}

bool FileStream::LoadFromFile(const std::string &path, bool show_error)
{
    static const char *const FUNC = "virtual bool FileStream::LoadFromFile(const string&, bool)";

    Reset();

    FILE *f;
    if (!mode.empty() && mode[0] == 'w')
        f = Utils::fopen_create_path(path, mode.c_str());
    else
        f = Platform::OpenFile(path, mode.c_str());

    // The length comes from seeking to the end and telling. A failed seek or tell, or a failed
    // seek back to the start, counts as a failed open, and the handle is closed.
    int64_t length = -1;
    if (f && Platform::Seek64(f, 0, SEEK_END) == 0)
    {
        length = Platform::Tell64(f);
        if (length >= 0 && Platform::Seek64(f, 0, SEEK_SET) != 0)
            length = -1;
    }

    if (!f || length < 0)
    {
        if (f)
            fclose(f);
        if (show_error)
            DebugPrintf("%s: Cannot open file \"%s\"\n", FUNC, path.c_str());
        return false;
    }

    fp = f;
    real_size = capacity = file_size = (uint64_t)length;
    region_start = file_pos = 0;
    last_op = OP_NONE;
    this->path = path;
    return true;
}

bool FileStream::CreateTemp(const std::string &prefix, size_t letters, std::string *created)
{
    Reset();
    // A clash with an existing name is rare; a few hundred tries cover any
    // folder that is not being flooded on purpose.
    FILE *f = nullptr;
    for (int attempt = 0; attempt < 256 && !f; attempt++)
    {
        *created = prefix + Utils::RandomString(letters);
        f = Platform::OpenNewFile(*created);
        // Only a name clash (EEXIST) is worth another try; any other error ends the attempts at
        // once.
        if (!f && errno != EEXIST)
            return false;
    }
    if (!f)
        return false;
    fp = f;
    mode = "w+b";
    real_size = capacity = file_size = 0;
    region_start = file_pos = 0;
    last_op = OP_NONE;
    path = *created;
    return true;
}

bool FileStream::Reopen(const std::string &new_mode)
{
    if (!fp)
        return false;
    // A copy, because LoadFromFile assigns its path argument to the path member.
    std::string p = path;
    bool closed = Reset();
    mode = new_mode;
    // The file is opened again even when the close reported a failure; the result is false if
    // either step failed.
    bool opened = LoadFromFile(p, false);
    return closed && opened;
}

bool FileStream::SetRegion(uint64_t start, uint64_t size)
{
    // Written so that nothing overflows: with real_size 100, start 90 and size 20 give 90 > 80 and
    // are refused, while start 80 fits exactly.
    if (size > real_size || start > real_size - size)
        return false;
    region_start = start;
    file_size = capacity = size;
    last_op = OP_NONE;
    return Seek(0, 0);
}

uint64_t FileStream::GetSize() const
{
    return file_size;
}

uint64_t FileStream::Tell()
{
    return file_pos;
}

bool FileStream::Resize(uint64_t size)
{
    // Only shrinks, or grows back up to capacity; the file on disk is not truncated. Growth beyond
    // capacity comes only from Write.
    if (size > capacity)
        return false;
    file_size = size;
    if (file_pos > size)
    {
        file_pos = size;
        // The handle is moved to the clamped position before the next transfer.
        last_op = OP_NONE;
    }
    return true;
}

bool FileStream::Seek(int64_t offset, int origin)
{
    if (!fp)
        return false;

    uint64_t target;
    if (!SeekTarget(offset, origin, file_pos, file_size, &target))
        return false;
    if (target > (uint64_t)INT64_MAX - region_start)
        return false;
    if (Platform::Seek64(fp, (int64_t)(region_start + target), SEEK_SET) != 0)
        return false;

    file_pos = target;
    last_op = OP_NONE;
    return true;
}

bool FileStream::PrepareTransfer(LastOp op)
{
    // After a seek either direction may follow; an update stream that turns
    // from reading to writing or back needs a seek in between. The handle is
    // also put back at the stream position after anything that moved it.
    if (last_op != op)
    {
        if (Platform::Seek64(fp, (int64_t)(region_start + file_pos), SEEK_SET) != 0)
            return false;
        last_op = op;
    }
    return true;
}

bool FileStream::Read(void *buf, uint64_t size)
{
    if (!fp)
        return false;
    // file_pos never exceeds file_size, so this cannot wrap. A read past the region's end fails
    // before the handle is touched.
    if (size > file_size - file_pos)
        return false;
    if (size == 0)
        return true;
    if (!PrepareTransfer(OP_READ))
        return false;

    if (fread(buf, 1, (size_t)size, fp) != (size_t)size)
    {
        // On a short read the error state is cleared and the handle moved back. The stream
        // position stays unchanged, and the next transfer seeks again.
        clearerr(fp);
        Platform::Seek64(fp, (int64_t)(region_start + file_pos), SEEK_SET);
        last_op = OP_NONE;
        return false;
    }
    file_pos += size;
    return true;
}

bool FileStream::Write(const void *buf, uint64_t size)
{
    if (!fp)
        return false;
    if (size == 0)
        return true;
    // Writes may grow the region past file_size; this keeps region_start + file_pos + size within
    // the signed offset range.
    if (size > (uint64_t)INT64_MAX - region_start - file_pos)
        return false;
    if (!PrepareTransfer(OP_WRITE))
        return false;

    if (fwrite(buf, 1, (size_t)size, fp) != (size_t)size)
    {
        clearerr(fp);
        Platform::Seek64(fp, (int64_t)(region_start + file_pos), SEEK_SET);
        last_op = OP_NONE;
        return false;
    }
    file_pos += size;
    if (file_pos > file_size)
    {
        file_size = file_pos;
        if (capacity < file_size)
            capacity = file_size;
    }
    return true;
}

uint8_t *FileStream::Save(uint64_t *psize)
{
    if (!fp || file_size == 0)
        return nullptr;

    uint8_t *buf = new (std::nothrow) uint8_t[(size_t)file_size];
    if (!buf)
        return nullptr;

    bool ok = Platform::Seek64(fp, (int64_t)region_start, SEEK_SET) == 0 &&
              fread(buf, 1, (size_t)file_size, fp) == (size_t)file_size;
    clearerr(fp);
    Platform::Seek64(fp, (int64_t)(region_start + file_pos), SEEK_SET);
    last_op = OP_NONE;

    if (!ok)
    {
        delete[] buf;
        return nullptr;
    }
    *psize = file_size;
    return buf;
}

bool FileStream::SaveToFile(const std::string &path, bool show_error, bool build_path)
{
    static const char *const FUNC = "virtual bool FileStream::SaveToFile(const string&, bool, bool)";

    if (!fp)
        return false;

    FILE *out = build_path ? Utils::fopen_create_path(path, "wb") : Platform::OpenFile(path, "wb");
    if (!out)
    {
        if (show_error)
            DebugPrintf("%s: Cannot open/create file \"%s\"\n", FUNC, path.c_str());
        return false;
    }

    // Copies file_size bytes from the region start. A failed close of the new file also fails the
    // save.
    bool ok = Platform::Seek64(fp, (int64_t)region_start, SEEK_SET) == 0 &&
              Utils::DoCopyFile(fp, out, file_size);
    if (Platform::CloseFile(out) != 0)
        ok = false;
    clearerr(fp);
    Platform::Seek64(fp, (int64_t)(region_start + file_pos), SEEK_SET);
    last_op = OP_NONE;
    return ok;
}
