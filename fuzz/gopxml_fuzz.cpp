// Parameter-table XML: the input is written as a .gop.xml file and compiled
// from it as the translation builder does (read into a padded buffer,
// parsed byte for byte); when it compiles, the table is saved.
#include <cstdint>
#include <cstdio>

#include "GopFile.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    FILE *f = fopen("input.gop.xml", "wb");
    if (!f)
        return 0;
    bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written)
        return 0;

    GopFile gop;
    if (!gop.CompileFromFile("input.gop.xml", true))
        return 0;

    uint64_t saved_size = 0;
    uint8_t *saved = gop.Save(&saved_size);
    delete[] saved;
    return 0;
}
