// The script loader: load an image; when it loads, disassemble it into
// memory, save it, load the saved image and check that it saves and
// disassembles the same again.
#include <cstdint>

#include "AsbFile.h"
#include "asb_checks.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    const char *const target = "asb_fuzz";

    AsbFile asb;
    if (!asb.Load(data, size))
        return 0;

    size_t text_size = 0;
    uint8_t *text = asb.Disassemble(&text_size);

    uint64_t saved_size = 0;
    uint8_t *saved = asb.Save(&saved_size);
    if (saved)
    {
        AsbFile again;
        fuzz::check_reload(target, saved, saved_size, again);

        size_t text2_size = 0;
        uint8_t *text2 = again.Disassemble(&text2_size);
        if ((text == nullptr) != (text2 == nullptr) || (text && !fuzz::same(text, text_size, text2, text2_size)))
            fuzz::fail(target, "a saved script disassembles differently");
        delete[] text2;
    }

    delete[] text;
    delete[] saved;
    return 0;
}
