#ifndef UTILS_PATH_H
#define UTILS_PATH_H

namespace Utils
{

} // namespace Utils

#endif
