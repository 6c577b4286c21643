// Parameter-table loader: load the image; when it loads, save it, and the
// saved image must load again and save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GopFile.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    GopFile gop;
    if (!gop.Load(data, size))
        return 0;

    uint64_t size1 = 0;
    uint8_t *saved = gop.Save(&size1);
    if (!saved)
        return 0;

    GopFile again;
    if (!again.Load(saved, size1))
        abort();
    uint64_t size2 = 0;
    uint8_t *resaved = again.Save(&size2);
    if (!resaved || size2 != size1 || memcmp(saved, resaved, (size_t)size1) != 0)
        abort();

    delete[] saved;
    delete[] resaved;
    return 0;
}
