// The script loader: load an image; when it loads, disassemble it into
// memory, save it, load the saved image and check that it saves and
// disassembles the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AsbFile.h"
#include "fuzz_scratch.h"

namespace
{

void fail(const char *what)
{
    fprintf(stderr, "asb_fuzz: %s\n", what);
    abort();
}

bool same(const uint8_t *a, size_t a_size, const uint8_t *b, size_t b_size)
{
    return a_size == b_size && (a_size == 0 || memcmp(a, b, a_size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    AsbFile asb;
    if (!asb.Load(data, size))
        return 0;

    size_t text_size = 0;
    uint8_t *text = asb.Disassemble(&text_size);

    uint64_t saved_size = 0;
    uint8_t *saved = asb.Save(&saved_size);
    if (!saved)
    {
        delete[] text;
        return 0;
    }

    // What Save wrote loads again and gives the same image and text.
    AsbFile again;
    if (!again.Load(saved, (size_t)saved_size))
        fail("a saved image does not load");

    uint64_t resaved_size = 0;
    uint8_t *resaved = again.Save(&resaved_size);
    if (!resaved || !same(saved, (size_t)saved_size, resaved, (size_t)resaved_size))
        fail("a saved image saves differently after loading it");

    size_t text2_size = 0;
    uint8_t *text2 = again.Disassemble(&text2_size);
    if ((text == nullptr) != (text2 == nullptr) || (text && !same(text, text_size, text2, text2_size)))
        fail("a saved image disassembles differently");

    delete[] text;
    delete[] text2;
    delete[] saved;
    delete[] resaved;
    return 0;
}
