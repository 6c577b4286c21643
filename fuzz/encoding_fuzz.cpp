// The encoding readers: UTF-8 to UCS-2 and back, Base64 and half floats, on
// any bytes. Whatever decodes must encode and decode to the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UtilsEncoding.h"
#include "fuzz_scratch.h"

namespace
{

// Prints the message and aborts, so the fuzzer keeps the input as a crash.
void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Returns false for a NUL unit, for any unit in 0xD800 to 0xDFFF and for 0xFFFF. Only text free of
// all three is held to the UTF-8 round trip.
bool plain_bmp(const std::u16string &s)
{
    for (char16_t c : s)
    {
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFF)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    // Built from pointer and length, so NUL bytes in the input stay in the string.
    const std::string text((const char *)data, size);

    std::u16string wide = Utils::Utf8ToUcs2(text);
    if (plain_bmp(wide) && Utils::Utf8ToUcs2(Utils::Ucs2ToUtf8(wide)) != wide)
        fail("UCS-2 text does not survive UTF-8");

    // The input's bytes as 16-bit units.
    std::u16string units;
    // Units are read little-endian: the bytes 0x41, 0x00 give 0x0041. An odd last byte is dropped.
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back((char16_t)(data[i] | (data[i + 1] << 8)));
    // The result is discarded. This only runs the converter on arbitrary units, surrogates
    // included.
    Utils::Ucs2ToUtf8(units);

    uint64_t decoded_size = 0;
    uint8_t *decoded = Utils::Base64Decode(text, &decoded_size);
    if (decoded)
    {
        // The last argument follows the input's parity, so both of its settings get exercised
        // across inputs.
        std::string again = Utils::Base64Encode(decoded, decoded_size, size % 2 == 0);
        uint64_t back_size = 0;
        uint8_t *back = Utils::Base64Decode(again, &back_size);
        // The memcmp runs only when there are bytes to compare.
        if (!back || back_size != decoded_size || (back_size && std::memcmp(back, decoded, back_size) != 0))
            fail("decoded Base64 does not survive encoding");
        delete[] back;
        delete[] decoded;
    }

    // Every byte string, even an empty one, must encode and decode to itself. Here the flag
    // follows size % 3.
    std::string encoded = Utils::Base64Encode(data, size, size % 3 == 0);
    uint64_t plain_size = 0;
    uint8_t *plain = Utils::Base64Decode(encoded, &plain_size);
    if (!plain || plain_size != size || (size && std::memcmp(plain, data, size) != 0))
        fail("encoded bytes do not decode to themselves");
    delete[] plain;

    // Checks at most 32 halves, from bytes 0 to 63.
    for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    {
        // Read little-endian: bytes 0x00, 0x3C give 0x3C00, which is 1.0 in binary16.
        uint16_t h = (uint16_t)(data[i] | (data[i + 1] << 8));
        // Exponent bits all set with a nonzero mantissa is a NaN, which is left out of the round
        // trip. Infinities have a zero mantissa, so they are still checked.
        bool nan = (h & 0x7C00) == 0x7C00 && (h & 0x03FF) != 0;
        if (!nan && Utils::FloatToHalf(Utils::HalfToFloat(h)) != h)
            fail("half float does not survive a float");
        float f;
        std::memcpy(&f, &data[i], 2);
        Utils::FloatToHalf(f);
    }
    return 0;
}
