// The text readers: numbers, GUIDs, vectors, binary texts, trimming and the
// splitters, on any bytes. Numbers the program writes must read back as
// the same value.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UtilsText.h"
#include "fuzz_scratch.h"

namespace
{

// Prints the check that failed with the text that led to it, then aborts so the fuzzer keeps the
// input as a crash.
void fail(const char *what, const std::string &text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    const std::string text((const char *)data, size);

    // Each reader gets a default it returns when it cannot use the text; whatever comes back,
    // parsed or default, is the value the write-and-read checks below start from.
    uint32_t u = Utils::GetUnsigned(text, 7);
    uint64_t u64 = Utils::GetUnsigned64(text, 7);
    int32_t s = Utils::GetSigned(text, -7);
    Utils::GetBoolean(text, true);
    float f = Utils::GetFloat(text, 0.5f);

    // What the writers make of a value reads back as that value.
    if (Utils::GetUnsigned(Utils::UnsignedToString(u)) != u || Utils::GetUnsigned(Utils::UnsignedToString(u, true)) != u)
        fail("unsigned text does not read back", text);
    // Only the form chosen by a second argument of true is checked for 64-bit values.
    if (Utils::GetUnsigned64(Utils::UnsignedToString(u64, true)) != u64)
        fail("64-bit text does not read back", text);
    if (Utils::GetSigned(Utils::SignedToString(s)) != s)
        fail("signed text does not read back", text);
    // Non-finite values are left out, because the check below needs the written text to read back
    // bit for bit.
    if (std::isfinite(f))
    {
        std::string written = Utils::FloatToString(f);
        float back = Utils::GetFloat(written, 12345.0f);
        // Bytes are compared rather than values, so a negative zero must keep its sign; the
        // default of 12345 makes text that fails to parse show up as a mismatch unless f is itself
        // 12345.
        if (std::memcmp(&back, &f, sizeof(f)) != 0)
            fail("float text does not read back", written);
    }

    uint8_t guid[16];
    // The written form is checked only when the text parsed as a GUID, and then it must be 36
    // characters long.
    if (Utils::String2GUID(guid, text) && Utils::GUID2String(guid).size() != 36)
        fail("GUID text of the wrong length", text);

    // One vector takes the output of all three readers; nothing is checked, so only the reading of
    // arbitrary input is exercised.
    std::vector<float> vectors;
    Utils::GetVectors2DFromString(text, vectors);
    Utils::GetVectors3DFromString(text, vectors);
    Utils::GetVectors4DFromString(text, vectors);

    // Room for half the text plus one byte. The write-back covers the whole buffer, so bytes the
    // reader left at zero also take part in the comparison.
    std::vector<uint8_t> buf(size / 2 + 1);
    if (Utils::BinaryStringToBuf(text, buf.data(), buf.size()))
    {
        std::string again = Utils::BinaryString(buf.data(), buf.size(), false, false);
        std::vector<uint8_t> back(buf.size());
        if (!Utils::BinaryStringToBuf(again, back.data(), back.size()) || back != buf)
            fail("binary text does not read back", text);
    }

    std::string trimmed = text;
    Utils::TrimString(trimmed);
    Utils::IsEmptyString(text);
    Utils::GetFileNameString(text);
    Utils::GetDirNameString(text);
    Utils::HasOnlyDigits(text);
    Utils::IsAlphaNumeric(text);

    std::vector<std::string> list;
    // The first input byte is the separator, or a comma for empty input.
    char sep = size ? (char)data[0] : ',';
    Utils::GetMultipleStrings(text, list, sep, true, true);
    Utils::GetMultipleStrings(text, list, sep, false, false);
    // Here the separator is the first size % 4 characters of the input, from none up to three; a
    // 10-byte input gives a two-character separator.
    Utils::GetMultipleStrings(text, list, text.substr(0, size % 4), true);
    Utils::GetMultipleStringsSpaces(text, list);

    // Replace with a pattern and a substitute cut from the input.
    if (size >= 2)
    {
        // The pattern is one to three leading characters. The substitute starts in the middle and
        // is up to four characters long, or shorter where substr reaches the end: a 2-byte input
        // whose last byte gives 4 yields one character.
        std::string from = text.substr(0, 1 + data[0] % 3);
        std::string to = text.substr(size / 2, data[size - 1] % 5);
        std::string edited = text;
        Utils::Replace(edited, from, to);
        Utils::BeginsWith(edited, from, false);
        Utils::EndsWith(edited, to, false);
    }
    return 0;
}
