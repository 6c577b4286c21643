#ifndef UTILS_TEXT_H
#define UTILS_TEXT_H

namespace Utils
{

} // namespace Utils

#endif
