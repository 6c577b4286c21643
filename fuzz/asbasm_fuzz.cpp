// The script assembler: assemble a text and, when it assembles, save it.
// A saved script must load, save to the same bytes and disassemble; where
// its texts hold no backslash (the escapes of the text form) and it has a
// name, that text must assemble back to the same bytes.
#include <cstdint>
#include <string>

#include "AsbFile.h"
#include "asb_checks.h"
#include "fuzz_scratch.h"

namespace
{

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
    const char *const target = "asbasm_fuzz";

    AsbFile asb;
    if (!asb.Assemble(data, size))
        return 0;

    uint64_t saved_size = 0;
    uint8_t *saved = asb.Save(&saved_size);
    if (!saved)
        return 0;

    AsbFile loaded;
    fuzz::check_reload(target, saved, saved_size, loaded);

    size_t text_size = 0;
    uint8_t *text = loaded.Disassemble(&text_size);
    if (!text)
        fuzz::fail(target, "an assembled script does not disassemble");

    if (plain_texts(loaded))
    {
        AsbFile again;
        if (!again.Assemble(text, text_size))
            fuzz::fail(target, "the text of an assembled script does not assemble");
        uint64_t again_size = 0;
        uint8_t *again_saved = again.Save(&again_size);
        bool ok = again_saved && fuzz::same(saved, saved_size, again_saved, again_size);
        delete[] again_saved;
        if (!ok)
            fuzz::fail(target, "the text of an assembled script assembles to other bytes");
    }

    delete[] text;
    delete[] saved;
    return 0;
}
