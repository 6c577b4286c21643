// The script assembler: assemble a text and, when it assembles, save it.
// A saved script must load, save to the same bytes and disassemble; where
// its texts hold no backslash (the escapes of the text form) and it has a
// name, that text must assemble back to the same bytes.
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
    fprintf(stderr, "asbasm_fuzz: %s\n", what);
    abort();
}

bool same(const uint8_t *a, uint64_t a_size, const uint8_t *b, uint64_t b_size)
{
    return a_size == b_size && (a_size == 0 || memcmp(a, b, (size_t)a_size) == 0);
}

bool plain_texts(const AsbFile &asb)
{
    for (const AsbString &s : asb.GetStrings())
        if (s.str.find('\\') != std::string::npos)
            return false;
    return !asb.GetName().empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    AsbFile asb;
    if (!asb.Assemble(data, size))
        return 0;

    uint64_t saved_size = 0;
    uint8_t *saved = asb.Save(&saved_size);
    if (!saved)
        return 0;

    AsbFile loaded;
    if (!loaded.Load(saved, saved_size))
        fail("an assembled script does not load");

    uint64_t resaved_size = 0;
    uint8_t *resaved = loaded.Save(&resaved_size);
    if (!resaved || !same(saved, saved_size, resaved, resaved_size))
        fail("an assembled script saves differently after loading it");
    delete[] resaved;

    size_t text_size = 0;
    uint8_t *text = loaded.Disassemble(&text_size);
    if (!text)
        fail("an assembled script does not disassemble");

    if (plain_texts(loaded))
    {
        AsbFile again;
        if (!again.Assemble(text, text_size))
            fail("the text of an assembled script does not assemble");
        uint64_t again_size = 0;
        uint8_t *again_saved = again.Save(&again_size);
        if (!again_saved || !same(saved, saved_size, again_saved, again_size))
            fail("the text of an assembled script assembles to other bytes");
        delete[] again_saved;
    }

    delete[] text;
    delete[] saved;
    return 0;
}
