#ifndef UTILS_ENCODING_H
#define UTILS_ENCODING_H

namespace Utils
{

} // namespace Utils

#endif
