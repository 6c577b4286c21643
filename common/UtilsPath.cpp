#include "UtilsPath.h"

#include <vector>

#include "debug.h"
#include "platform.h"

namespace
{

const char *const VISIT_FUNC =
    "bool Utils::VisitDirectory(const string&, bool, bool, bool, bool (*)(const string&, bool, void*), void*, bool, bool)";

template <typename S>
S normalize(const S &path)
{
    typedef typename S::value_type C;
    S out;
    out.reserve(path.size());
    for (C c : path)
    {
        if (c == (C)'\\')
            c = (C)'/';
        if (c == (C)'/' && !out.empty() && out.back() == (C)'/')
            continue;
        out.push_back(c);
    }
    return out;
}

template <typename S>
S windows_path(const S &path)
{
    typedef typename S::value_type C;
    S out = path;
    for (C &c : out)
        if (c == (C)'/')
            c = (C)'\\';
    return out;
}

template <typename S>
S same_path(const S &path, const S &name)
{
    typedef typename S::value_type C;
    S norm = normalize(path);
    size_t pos = norm.rfind((C)'/');
    if (pos == S::npos)
        return name;
    return norm.substr(0, pos + 1) + name;
}

// The path of an entry inside a folder given in normalised form. The
// current folder (the empty path) gives bare names.
std::string join_entry(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// One folder being walked: its normalised path, its sorted entries and the
// next one to visit.
struct Frame
{
    std::string dir;
    std::vector<Platform::DirEntry> entries;
    size_t next = 0;
};

// Lists a folder into a new frame; prints the listing failure when asked,
// with the search pattern built from the folder's path as the caller gave it.
bool open_frame(const std::string &dir, const std::string &given, bool show_error, Frame &frame)
{
    frame.dir = dir;
    frame.next = 0;
    if (Platform::ListDirectory(dir, frame.entries))
        return true;

    if (show_error)
    {
        uint32_t code = Platform::LastErrorCode();
        std::string pattern = Utils::WindowsPath(given);
        if (!pattern.empty() && pattern.back() != '\\')
            pattern += '\\';
        pattern += '*';
        DebugPrintf("%s: FindFirstFileExA failed on \"%s\". Windows error=0x%x\n", VISIT_FUNC,
                    pattern.c_str(), code);
    }
    return false;
}

bool count_visitor(const std::string &, bool, void *param)
{
    (*(uint64_t *)param)++;
    return true;
}

bool stop_visitor(const std::string &, bool, void *)
{
    return false;
}

} // namespace

namespace Utils
{

std::string NormalizePath(const std::string &path)
{
    return normalize(path);
}

std::string WindowsPath(const std::string &path)
{
    return windows_path(path);
}

std::string MakePathString(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return NormalizePath(name);
    char last = dir.back();
    if (last == '/' || last == '\\')
        return NormalizePath(dir + name);
    return NormalizePath(dir + "/" + name);
}

std::string SamePath(const std::string &path, const std::string &name)
{
    return same_path(path, name);
}

std::u16string NormalizePath(const std::u16string &path)
{
    return normalize(path);
}

std::u16string WindowsPath(const std::u16string &path)
{
    return windows_path(path);
}

std::u16string SamePath(const std::u16string &path, const std::u16string &name)
{
    return same_path(path, name);
}

bool VisitDirectory(const std::string &path, bool files, bool dirs, bool recursive,
                    DirectoryVisitor visitor, void *param, bool show_error, bool result_if_unopenable)
{
    // Depth-first with an explicit stack of open folders, so a deep tree
    // costs heap, not call stack.
    std::vector<Frame> stack(1);
    if (!open_frame(NormalizePath(path), path, show_error, stack.back()))
        return result_if_unopenable;

    const bool dirs_only = dirs && !files;

    while (!stack.empty())
    {
        Frame &top = stack.back();
        if (top.next >= top.entries.size())
        {
            stack.pop_back();
            continue;
        }

        const Platform::DirEntry &entry = top.entries[top.next++];
        if (dirs_only && !entry.is_dir)
            continue;

        std::string entry_path = join_entry(top.dir, entry.name);

        if (entry.is_dir)
        {
            if (dirs && !visitor(entry_path, true, param))
                return false;
            // A link to a folder is listed like one but never entered, so
            // a walk cannot loop or leave the tree.
            if (recursive && !entry.is_link)
            {
                Frame sub;
                if (!open_frame(entry_path, entry_path, show_error, sub))
                {
                    if (!result_if_unopenable)
                        return false;
                    continue;
                }
                // top is invalid after this push.
                stack.push_back(std::move(sub));
            }
            continue;
        }

        if (files && !visitor(entry_path, false, param))
            return false;
    }
    return true;
}

uint64_t CountFiles(const std::string &path, bool recursive)
{
    uint64_t count = 0;
    VisitDirectory(path, true, false, recursive, count_visitor, &count, false, false);
    return count;
}

bool IsDirectoryEmpty(const std::string &path, bool recursive)
{
    return VisitDirectory(path, true, !recursive, recursive, stop_visitor, nullptr, false, false);
}

} // namespace Utils
