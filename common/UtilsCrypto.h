#ifndef UTILS_CRYPTO_H
#define UTILS_CRYPTO_H

namespace Utils
{

} // namespace Utils

#endif
