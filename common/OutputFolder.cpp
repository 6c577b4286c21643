/*
 * Checks relative paths taken from outside input and turns them into component lists for
 * Platform::FolderBelow. FolderBelow is made from the base path at construction and does the
 * actual file system work. WriteFile and MakeDir both set errno and stop before touching the file
 * system when SplitRelative refuses a path.
 */
#include "OutputFolder.h"

#include <cerrno>

#include "UtilsFile.h"
#include "UtilsPath.h"
#include "platform.h"

namespace
{

// True for a letter followed by ':', as in "C:" or "c:dir".
bool is_drive_prefix(const std::string &p)
{
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

} // namespace

OutputFolder::OutputFolder(const std::string &b) : base(b), below(new Platform::FolderBelow(b)) {}

OutputFolder::~OutputFolder() {}

bool OutputFolder::SplitRelative(const std::string &relative, std::vector<std::string> &parts)
{
    parts.clear();
    const std::string p = Utils::NormalizePath(relative);
    if (p.empty())
        return true;
    if (p[0] == '/' || is_drive_prefix(p))
        return false;
    for (unsigned char c : p)
    {
        if (c < 0x20)
            return false;
    }
    size_t start = 0;
    // The loop uses <= so the text after the last '/' is taken as well. Empty components from
    // "a//b" or a trailing '/' are dropped, and "x/./y" returns false at ".".
    while (start <= p.size())
    {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        std::string part = p.substr(start, slash - start);
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts.push_back(part);
        start = slash + 1;
    }
    return true;
}

bool OutputFolder::IsSafeRelative(const std::string &relative)
{
    std::vector<std::string> parts;
    return SplitRelative(relative, parts);
}

std::string OutputFolder::FullPath(const std::string &relative) const
{
    return Utils::MakePathString(base, relative);
}

bool OutputFolder::WriteFile(const std::string &relative, const void *data, uint64_t size, bool show_error)
{
    std::vector<std::string> parts;
    bool ok;
    if (!SplitRelative(relative, parts))
    {
        errno = EINVAL;
        ok = false;
    }
    else if (parts.empty() || relative.back() == '/' || relative.back() == '\\')
    {
        // A path with no components, or one ending in a separator, names a folder, not a file.
        errno = EISDIR;
        ok = false;
    }
    else
    {
        ok = below->WriteFile(parts, data, size, true);
    }
    if (!ok && show_error)
        Utils::PrintWriteFailure(FullPath(relative));
    return ok;
}

bool OutputFolder::MakeDir(const std::string &relative)
{
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts))
    {
        errno = EINVAL;
        return false;
    }
    // Any result other than Failed counts as success.
    return below->MakeDir(parts) != Platform::DirResult::Failed;
}
