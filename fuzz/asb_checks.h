// Checks that the script fuzz targets share: a failed check names the
// target and aborts, so that libFuzzer keeps the input.
#ifndef ASB_CHECKS_H
#define ASB_CHECKS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AsbFile.h"

namespace fuzz
{

[[noreturn]] inline void fail(const char *target, const char *what)
{
    fprintf(stderr, "%s: %s\n", target, what);
    abort();
}

inline bool same(const uint8_t *a, uint64_t a_size, const uint8_t *b, uint64_t b_size)
{
    return a_size == b_size && (a_size == 0 || memcmp(a, b, (size_t)a_size) == 0);
}

// An image that Save wrote must load into `loaded` and save to the same bytes.
inline void check_reload(const char *target, const uint8_t *saved, uint64_t size, AsbFile &loaded)
{
    if (!loaded.Load(saved, size))
        fail(target, "a saved script does not load");
    uint64_t again_size = 0;
    uint8_t *again = loaded.Save(&again_size);
    bool ok = again && same(saved, size, again, again_size);
    delete[] again;
    if (!ok)
        fail(target, "a saved script saves differently after loading it");
}

} // namespace fuzz

#endif
