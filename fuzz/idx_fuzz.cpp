// The pack index: load, save, load the saved image again. A saved image
// must load, and saving it again must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "IdxFile.h"
#include "fuzz_scratch.h"

namespace
{

uint8_t *save(IdxFile &idx, uint64_t *size)
{
    uint8_t *image = idx.Save(size);
    if (!image)
        std::abort();
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    IdxFile idx;
    if (!idx.Load(data, size))
        return 0;
    uint64_t first_size = 0;
    uint8_t *first = save(idx, &first_size);

    IdxFile again;
    if (!again.Load(first, first_size))
        std::abort();
    uint64_t second_size = 0;
    uint8_t *second = save(again, &second_size);
    if (second_size != first_size || memcmp(first, second, (size_t)first_size) != 0)
        std::abort();

    delete[] first;
    delete[] second;
    return 0;
}
