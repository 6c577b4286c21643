// Conversions between UCS-2 and UTF-8, bytes and Base64, and 32-bit floats
// and 16-bit half floats.
#ifndef UTILS_ENCODING_H
#define UTILS_ENCODING_H

#include <cstdint>
#include <string>

namespace Utils
{

// Characters of the Basic Multilingual Plane only. A surrogate unit or
// U+FFFF ends the conversion; U+0000 is left out.
std::string Ucs2ToUtf8(const std::u16string &str);
// Reads up to the first NUL; stops quietly at the first sequence it cannot
// decode and returns what was decoded before it.
std::u16string Utf8ToUcs2(const std::string &str);

// Standard alphabet with "=" padding; line feeds after every 76 characters
// when more follows. add_newlines also opens and closes the text with one.
std::string Base64Encode(const uint8_t *data, uint64_t size, bool add_newlines);
// A new[] array that the caller releases, or null for an invalid text.
// White space is allowed between groups of four.
uint8_t *Base64Decode(const std::string &data, uint64_t *size);

// IEEE 754 binary16 bit patterns, rounding to nearest with ties to even.
uint16_t FloatToHalf(float f);
float HalfToFloat(uint16_t h);

} // namespace Utils

#endif
