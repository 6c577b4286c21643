// Text and number conversion, byte-string tests and edits, and splitting
// texts into lists. Texts are byte strings without a code page: bytes
// 0x80-0xFF are ordinary characters, only bytes 0x00-0x20 are blank, and
// letter case means the ASCII letters only. Nothing here depends on the
// C locale, prints anything or throws.
#ifndef UTILS_TEXT_H
#define UTILS_TEXT_H

#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace Utils
{

// ---- Numbers to text ----

// Decimal digits, or "0x" and lowercase hexadecimal digits (255: "255" / "0xff").
std::string UnsignedToString(uint64_t value, bool hex = false);
// Lowercase hexadecimal digits. fixed_width pads uint8/16/32 with zeros to
// 2/4/8 digits and right-aligns uint64 in 16 characters padded with blanks;
// prefix puts "0x" in front of the whole field.
std::string UnsignedToHexString(uint8_t value, bool fixed_width = false, bool prefix = false);
std::string UnsignedToHexString(uint16_t value, bool fixed_width = false, bool prefix = false);
std::string UnsignedToHexString(uint32_t value, bool fixed_width = false, bool prefix = false);
std::string UnsignedToHexString(uint64_t value, bool fixed_width = false, bool prefix = false);
std::string SignedToString(int64_t value);

// The decimal text that a standard text stream writes with default settings.
template <typename T>
std::string ToString(T value)
{
    std::ostringstream ss;
    ss.imbue(std::locale::classic());
    ss << value;
    return ss.str();
}

// "%.9g" of the value with ".0" appended when the text holds neither "."
// nor "e"; exponents have at least three digits (1e10 gives "1e+010").
std::string FloatToString(float value);
// "#AARRGGBB" with alpha, else "#RRGGBB" of the low 24 bits; uppercase digits.
std::string ColorToString(uint32_t color, bool alpha);
// 16 bytes in storage order as "00112233-4455-6677-8899-aabbccddeeff".
std::string GUID2String(const uint8_t *guid);
// Each byte as two uppercase digits, optionally "0x" before each and " " between them.
std::string BinaryString(const uint8_t *data, uint64_t size, bool spaces, bool prefix);
// "0x%x_%d%s" of the two numbers and the extension, cut to 47 characters.
std::string ZORPModelFileName(uint32_t first, uint32_t second, const char *extension);
// Four ASCII digits of 0-9999 packed, thousands in the top byte; all ones above 9999.
uint32_t GetLongVersion(uint32_t number);

// The items joined by the separator; empty items as "NULL" when null_for_empty.
std::string ToSingleString(const std::vector<std::string> &list, const std::string &separator = ", ",
                           bool null_for_empty = true);
// Values as UnsignedToString(value, hex) joined with ", ".
std::string ToSingleString(const std::vector<uint32_t> &list, bool hex = false);
std::string ToSingleString(const std::vector<uint16_t> &list, bool hex = false);
std::string ToSingleString(const std::vector<uint8_t> &list, bool hex = false);
// Values as FloatToString joined with ", ".
std::string ToSingleString(const std::vector<float> &list);

// "{ x, y }, { x, y }" and so on; count is the number of vectors.
std::string Vectors2DToString(const float *vectors, uint64_t count);
std::string Vectors3DToString(const float *vectors, uint64_t count);
std::string Vectors4DToString(const float *vectors, uint64_t count);

// ---- Text to numbers ----
// Decimal, or hexadecimal behind a lowercase "0x". A text that holds no
// accepted number gives the default; values wrap modulo 2^32 (2^64).

uint32_t GetUnsigned(const std::string &str, uint32_t def = 0);
uint64_t GetUnsigned64(const std::string &str, uint64_t def = 0);
int32_t GetSigned(const std::string &str, int32_t def = 0);
// "true"/"false"/"0" in any letter case, else a non-zero unsigned number is true.
bool GetBoolean(const std::string &str, bool def = false);
float GetFloat(const std::string &str, float def = 0.0f);
// The reading of GetFloat; false (and *out untouched) when the text holds no number.
bool ReadFloat(const std::string &str, float *out);
// The number that a packed version spells, or all ones when a byte is no digit.
uint32_t GetShortVersion(uint32_t packed);
// Fills 16 bytes from the 36-character text form; false on any other text.
bool String2GUID(uint8_t *guid, const std::string &str);
// Reads "{ x, y }, ..." into out (cleared first); the number of vectors or -1.
int64_t GetVectors2DFromString(const std::string &str, std::vector<float> &out);
int64_t GetVectors3DFromString(const std::string &str, std::vector<float> &out);
int64_t GetVectors4DFromString(const std::string &str, std::vector<float> &out);
// Reads the text of BinaryString back into a buffer of exactly size bytes.
bool BinaryStringToBuf(const std::string &str, uint8_t *buf, uint64_t size);

// ---- Tests and edits ----

void TrimString(std::string &str, bool left = true, bool right = true);
bool IsEmptyString(const std::string &str);
// The part after the last "/" or "\\"; the whole path when there is none.
std::string GetFileNameString(const std::string &path);
// The part before the last "/" or "\\"; the whole path when there is none.
std::string GetDirNameString(const std::string &path);
std::string ToLowerCase(const std::string &str);
std::string ToUpperCase(const std::string &str);
bool IsAlphaNumeric(const std::string &str);
bool HasOnlyDigits(const std::string &str);
bool BeginsWith(const std::string &str, const std::string &prefix, bool case_sensitive = true);
bool EndsWith(const std::string &str, const std::string &suffix, bool case_sensitive = true);
size_t CharCount(const std::string &str, char c);
// Replaces every occurrence left to right, never searching inserted text
// again; returns the number of replacements. The result is built in one
// pass, in time linear in the text's length; without a match the text is
// left untouched.
size_t Replace(std::string &str, const std::string &from, const std::string &to);

// ---- Splitting ----
// The list is cleared first; the result is the number of items. The word
// "NULL" stands for an empty item.

// Splits at a separator byte. skip_empty drops blank items; items are
// trimmed on the left, on the right too with trim_end, and the last item
// always at both ends.
uint64_t GetMultipleStrings(const std::string &str, std::vector<std::string> &list, char separator = ',',
                            bool skip_empty = true, bool trim_end = true);
// Splits at a separator string; every item is trimmed at both ends.
uint64_t GetMultipleStrings(const std::string &str, std::vector<std::string> &list,
                            const std::string &separator, bool skip_empty = true);
// Splits into words at bytes 0x00-0x20 and 0x80-0xFF; the list always holds
// at least one item (the last one may be empty).
uint64_t GetMultipleStringsSpaces(const std::string &str, std::vector<std::string> &list);

} // namespace Utils

#endif
