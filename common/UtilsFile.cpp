#include "UtilsFile.h"

#include <new>
#include <vector>

#include "OutputFolder.h"
#include "UtilsPath.h"
#include "debug.h"
#include "platform.h"

namespace
{

const uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;
const uint64_t COPY_CHUNK = 0x1000000;   // 16 MiB

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

namespace Utils
{

bool FileExists(const std::string &path)
{
    Platform::FileStatus st;
    return Platform::Stat(path, &st) && st.is_regular;
}

bool DirExists(const std::string &path)
{
    std::string p = path;
    if (p.size() > 1 && is_separator(p.back()))
        p.pop_back();
    Platform::FileStatus st;
    return Platform::Stat(p, &st) && st.is_dir;
}

uint64_t GetFileSize(const std::string &path)
{
    Platform::FileStatus st;
    if (!Platform::Stat(path, &st))
        return ALL_ONES;
    return st.size;
}

bool GetFileDate(const std::string &path, int64_t *mtime, int64_t *ctime, int64_t *atime)
{
    Platform::FileStatus st;
    if (!Platform::Stat(path, &st))
        return false;
    if (mtime)
        *mtime = st.mtime;
    if (ctime)
        *ctime = st.ctime;
    if (atime)
        *atime = st.atime;
    return true;
}

// Size of an open file, measured by seeking to its end; the position is put
// back at the start. All ones when the file cannot be measured.
static uint64_t measure(FILE *f)
{
    if (Platform::Seek64(f, 0, SEEK_END) != 0)
        return ALL_ONES;
    int64_t size = Platform::Tell64(f);
    if (size < 0 || Platform::Seek64(f, 0, SEEK_SET) != 0)
        return ALL_ONES;
    return (uint64_t)size;
}

// The open message of the readers; the long one carries the system's text
// of why the file could not be opened.
static void print_open_failure(const std::string &path, bool long_open_message, const std::string &why)
{
    if (long_open_message)
        DebugPrintf("Cannot open file \"%s\" for reading.\nError given by the system: %s\n", path.c_str(),
                    why.c_str());
    else
        DebugPrintf("Cannot open file \"%s\" for reading.\n", path.c_str());
}

// The reading part of the whole-file and partial readers, on an open file
// (left open): check the range against the file's size before any buffer
// is sized from it, read. `whole` reads from `offset` to the end; `extra`
// bytes are added to the buffer past the data.
static uint8_t *read_open_range(FILE *f, const std::string &path, bool whole, uint64_t offset, uint64_t *psize,
                                size_t extra, bool show_error)
{
    uint64_t file_size = measure(f);
    uint64_t size = whole ? file_size - offset : *psize;
    uint8_t *buf = nullptr;
    if (file_size != ALL_ONES && offset <= file_size && size <= file_size - offset &&
        size <= SIZE_MAX - 1 - extra && Platform::Seek64(f, (int64_t)offset, SEEK_SET) == 0)
    {
        buf = new (std::nothrow) uint8_t[size + extra ? size + extra : 1];
    }

    if (!buf || fread(buf, 1, size, f) != size)
    {
        if (show_error)
            DebugPrintf("Read failure on file \"%s\"\n", path.c_str());
        delete[] buf;
        return nullptr;
    }
    *psize = size;
    return buf;
}

// The common part of the whole-file and partial readers on a path: open,
// read as above, close.
static uint8_t *read_range(const std::string &path, bool whole, uint64_t offset, uint64_t *psize,
                           size_t extra, bool long_open_message, bool show_error)
{
    FILE *f = Platform::OpenFile(path, "rb");
    if (!f)
    {
        if (show_error)
            print_open_failure(path, long_open_message, Platform::LastErrorText());
        return nullptr;
    }
    uint8_t *buf = read_open_range(f, path, whole, offset, psize, extra, show_error);
    fclose(f);
    return buf;
}

// A text of the whole buffer up to its first NUL; the buffer holds one byte
// past the data, which becomes the NUL. The buffer is released.
static std::string text_of(uint8_t *buf, uint64_t size)
{
    buf[size] = 0;
    std::string text = (const char *)buf;
    delete[] buf;
    return text;
}

uint8_t *ReadFile(const std::string &path, uint64_t *psize, bool show_error)
{
    uint64_t size = 0;
    uint8_t *buf = read_range(path, true, 0, &size, 0, true, show_error);
    if (buf)
        *psize = size;
    return buf;
}

uint8_t *ReadFileFrom(const std::string &path, uint64_t offset, uint64_t size, bool show_error)
{
    return read_range(path, false, offset, &size, 0, false, show_error);
}

bool ReadTextFile(const std::string &path, std::string &text, bool show_error)
{
    uint64_t size = 0;
    uint8_t *buf = read_range(path, true, 0, &size, 1, false, show_error);
    if (!buf)
        return false;
    text = text_of(buf, size);
    return true;
}

FileBelow::FileBelow(const std::string &base, const std::string &relative)
    : path(MakePathString(base, relative))
{
    std::vector<std::string> parts;
    if (!OutputFolder::SplitRelative(relative, parts))
    {
        inside = false;
        return;
    }
    const bool names_folder = !relative.empty() && is_separator(relative.back());
    bool through_link = false;
    file = Platform::OpenFileBelow(base, parts, names_folder, &through_link);
    if (!file)
    {
        inside = !through_link;
        why = Platform::LastErrorText();
    }
}

FileBelow::~FileBelow()
{
    if (file)
        fclose(file);
}

uint8_t *FileBelow::Read(uint64_t *psize, bool show_error)
{
    return read_whole(psize, 0, true, show_error);
}

bool FileBelow::ReadText(std::string &text, bool show_error)
{
    uint64_t size = 0;
    uint8_t *buf = read_whole(&size, 1, false, show_error);
    if (!buf)
        return false;
    text = text_of(buf, size);
    return true;
}

uint8_t *FileBelow::read_whole(uint64_t *psize, size_t extra, bool long_open_message, bool show_error)
{
    if (!file)
    {
        if (show_error)
            print_open_failure(path, long_open_message, why);
        return nullptr;
    }
    uint64_t size = 0;
    uint8_t *buf = read_open_range(file, path, true, 0, &size, extra, show_error);
    if (buf)
        *psize = size;
    return buf;
}

bool Mkdir(const std::string &path)
{
    return Platform::MakeDir(path) != Platform::DirResult::Failed;
}

bool RemoveFile(const std::string &path)
{
    bool missing;
    return Platform::RemoveFile(path, &missing);
}

bool RemoveEmptyDir(const std::string &path)
{
    bool missing;
    return Platform::RemoveDir(path, &missing);
}

// The shell flags of the console's home platform (no window, no question,
// recycle bin) have no meaning here: the tree is always deleted for good,
// silently, and symbolic links inside it are removed, never followed. The
// path is taken as it stands, without its trailing separators (which would
// make the system resolve a link): a link given as the path is removed
// itself, and what it points at is left alone.
bool RemoveDirFull(const std::string &path, bool, bool, bool)
{
    std::string p = path;
    while (p.size() > 1 && is_separator(p.back()))
        p.pop_back();
    Platform::FileStatus st;
    if (!Platform::LStat(p, &st))
        return true;
    if (st.is_link)
    {
        bool missing;
        return Platform::RemoveFile(p, &missing);
    }
    if (!st.is_dir)
        return true;
    return Platform::RemoveTree(p);
}

bool RenameFile(const std::string &from, const std::string &to)
{
    return Platform::RenameNoReplace(from, to);
}

bool RenameOver(const std::string &from, const std::string &to)
{
    return Platform::RenameReplace(from, to);
}

bool CreatePath(const std::string &path, bool last_is_dir)
{
    size_t component_start = 0;
    for (size_t p = 0; p < path.size(); p++)
    {
        if (!is_separator(path[p]))
            continue;

        std::string prefix = path.substr(0, p);
        std::string component = path.substr(component_start, p - component_start);
        component_start = p;

        // A drive ("C:") or a variable reference ("%VAR%") is not a folder
        // to create; neither is the empty text before a leading separator
        // or between repeated ones.
        if (component.find_first_of("%:") != std::string::npos)
            continue;
        if (prefix.empty() || is_separator(prefix.back()))
            continue;

        if (Platform::MakeDir(prefix) == Platform::DirResult::Failed)
            return false;
    }

    if (last_is_dir)
        return Platform::MakeDir(path) != Platform::DirResult::Failed;
    return true;
}

FILE *fopen_create_path(const std::string &path, const char *mode)
{
    if (!CreatePath(path, false))
        return nullptr;
    return Platform::OpenFile(path, mode);
}

void PrintWriteFailure(const std::string &path)
{
    DebugPrintf("Cannot open for overwrite/create, the file \"%s\"\nError given by the system: %s\n", path.c_str(),
                Platform::LastErrorText().c_str());
}

// The whole-file writer: the bytes written (all ones when the file cannot be
// opened) and, apart from them, whether the close succeeded, since an empty
// file whose close failed has also written all of its 0 bytes.
static uint64_t write_file(const std::string &path, const void *data, uint64_t size, bool show_error,
                           bool build_path, bool *closed)
{
    *closed = false;
    FILE *f = build_path ? fopen_create_path(path, "wb") : Platform::OpenFile(path, "wb");
    if (!f)
    {
        if (show_error)
            PrintWriteFailure(path);
        return ALL_ONES;
    }

    uint64_t written = 0;
    if (size != 0)
        written = fwrite(data, 1, size, f);
    *closed = Platform::CloseFile(f) == 0;
    return written;
}

uint64_t WriteFileST(const std::string &path, const void *data, uint64_t size, bool show_error,
                     bool build_path)
{
    bool closed;
    uint64_t written = write_file(path, data, size, show_error, build_path, &closed);
    // Data that did not reach the file on close counts as not written.
    if (written != ALL_ONES && !closed)
        written = 0;
    return written;
}

bool WriteFileBool(const std::string &path, const void *data, uint64_t size, bool show_error,
                   bool build_path)
{
    bool closed;
    uint64_t written = write_file(path, data, size, show_error, build_path, &closed);
    if (written == ALL_ONES)
        return false;
    if (written == size && closed)
        return true;
    if (show_error)
        PrintWriteFailure(path);
    return false;
}

bool DoCopyFile(FILE *src, FILE *dst, uint64_t size)
{
    if (size == 0)
        return true;

    size_t buf_size = (size_t)(size < COPY_CHUNK ? size : COPY_CHUNK);
    uint8_t *buf = new (std::nothrow) uint8_t[buf_size];
    if (!buf)
        return false;

    uint64_t remaining = size;
    while (remaining > 0)
    {
        size_t chunk = (size_t)(remaining < buf_size ? remaining : buf_size);
        if (fread(buf, 1, chunk, src) != chunk || fwrite(buf, 1, chunk, dst) != chunk)
        {
            delete[] buf;
            return false;
        }
        remaining -= chunk;
    }

    delete[] buf;
    return true;
}

bool DoCopyFile(const std::string &src, const std::string &dst, bool build_path)
{
    FILE *in = Platform::OpenFile(src, "rb");
    if (!in)
        return false;

    FILE *out = build_path ? fopen_create_path(dst, "wb") : Platform::OpenFile(dst, "wb");
    if (!out)
    {
        fclose(in);
        return false;
    }

    uint64_t size = measure(in);
    bool ok = size != ALL_ONES && DoCopyFile(in, out, size);
    fclose(in);
    if (Platform::CloseFile(out) != 0)
        ok = false;
    return ok;
}

// ---- 16-bit paths -------------------------------------------------------

bool FileExists(const std::u16string &path)
{
    return FileExists(Platform::WidePathToNative(path));
}

bool DirExists(const std::u16string &path)
{
    return DirExists(Platform::WidePathToNative(path));
}

uint64_t GetFileSize(const std::u16string &path)
{
    return GetFileSize(Platform::WidePathToNative(path));
}

bool GetFileDate(const std::u16string &path, int64_t *mtime, int64_t *ctime, int64_t *atime)
{
    return GetFileDate(Platform::WidePathToNative(path), mtime, ctime, atime);
}

bool CreatePath(const std::u16string &path, bool last_is_dir)
{
    return CreatePath(Platform::WidePathToNative(path), last_is_dir);
}

FILE *fopen_create_path(const std::u16string &path, const char *mode)
{
    return fopen_create_path(Platform::WidePathToNative(path), mode);
}

uint64_t WriteFileST(const std::u16string &path, const void *data, uint64_t size, bool show_error,
                     bool build_path)
{
    return WriteFileST(Platform::WidePathToNative(path), data, size, show_error, build_path);
}

bool WriteFileBool(const std::u16string &path, const void *data, uint64_t size, bool show_error,
                   bool build_path)
{
    return WriteFileBool(Platform::WidePathToNative(path), data, size, show_error, build_path);
}

} // namespace Utils
