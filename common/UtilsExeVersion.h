// The version number in the version resource of a Windows executable file,
// read from the file itself: PE headers, resource directory, the version
// resource, its fixed file information. Every field is read through the
// stream's bounds-checked reads; anything missing, out of place or damaged
// gives 0.
#ifndef UTILS_EXE_VERSION_H
#define UTILS_EXE_VERSION_H

#include <string>

class Stream;

namespace Utils
{

// major + minor / 100 + build / 1000, computed in float (1.2.3.x gives
// 1.023); 0 for a file without a valid version resource or that cannot be read.
float GetExeVersion(const std::string &path);
// The same for an image in a stream; the stream's position is left anywhere.
float GetExeVersion(Stream *image);

} // namespace Utils

#endif
