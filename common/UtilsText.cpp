/*
 * Converts numbers to text and back, tests and edits byte strings, and splits texts into lists,
 * all without the C locale. Every integer reader goes through read_integer, with unsigned_reading
 * (and GetSigned's own copy of its prefix rules) choosing decimal or hexadecimal. Float reading
 * goes through read_float, which the vector parser also calls for each component. The writers
 * build on UnsignedToString, hex_text and FloatToString, and both separator splits share add_item
 * for dropping blanks, trimming and the "NULL" rule.
 */
#include "UtilsText.h"

#include <cinttypes>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{

// The cast makes bytes 0x80-0xFF compare above 0x20 even where char is signed, so only control
// bytes and the space are blank.
bool is_blank(char c)
{
    return (unsigned char)c <= 0x20;
}

// The white space that the number readings skip before a number.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// -1 for any byte that is no hexadecimal digit; callers stop or reject on a negative value.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only A-Z and a-z change, so bytes 0x80-0xFF pass through unchanged in both directions.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Skips the white space and the optional sign that open every number;
// returns the first byte after them and tells whether the sign was "-".
const char *skip_space_and_sign(const char *p, const char *end, bool *negative)
{
    while (p < end && is_space(*p))
        p++;

    *negative = false;
    // White space is skipped only before the sign: "- 5" leaves a blank where a digit must come
    // and reads as no number, and "--5" does the same.
    if (p < end && (*p == '+' || *p == '-'))
    {
        *negative = (*p == '-');
        p++;
    }
    return p;
}

// Integer reading shared by every reader: white space, an optional sign, an
// optional "0x"/"0X" in hexadecimal, then at least one digit. Digits
// accumulate modulo 2^64 and the sign negates modulo 2^64, so truncating the
// result gives the same wrap modulo 2^32. Whatever follows is ignored.
bool read_integer(const char *p, const char *end, bool hex, uint64_t *out)
{
    bool negative;
    p = skip_space_and_sign(p, end, &negative);

    // The length test comes before looking at p[1]; a "0x" with nothing behind it leaves no digit
    // and fails below.
    if (hex && end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;

    uint64_t value = 0;
    bool any = false;
    while (p < end)
    {
        int d = hex ? hex_value(*p) : (is_digit(*p) ? *p - '0' : -1);
        if (d < 0)
            break;
        // Overflow wraps instead of failing: "18446744073709551616" (2^64) reads as 0, and "-1"
        // becomes 2^64-1, whose low 32 bits are 0xFFFFFFFF.
        value = value * (hex ? 16u : 10u) + (uint64_t)d;
        any = true;
        p++;
    }

    // A sign or prefix without a digit is no number, and *out is left as it was.
    if (!any)
        return false;

    *out = negative ? (uint64_t)0 - value : value;
    return true;
}

// from must not exceed s.size(); the callers pass 0, 2 after checking the size, or a position
// found in s.
bool read_integer(const std::string &s, size_t from, bool hex, uint64_t *out)
{
    return read_integer(s.data() + from, s.data() + s.size(), hex, out);
}

// Float reading: white space, an optional sign, decimal digits with an
// optional point and an optional exponent; at least one digit. Rounded to
// nearest like a correctly rounding strtof, without looking at the locale.
bool read_float(const char *p, const char *end, float *out)
{
    bool negative;
    p = skip_space_and_sign(p, end, &negative);

    const char *start = p;
    size_t mantissa_digits = 0;
    // Decimal exponent of the first significant digit, to tell an overflow
    // from an underflow when the value lies outside the float range.
    int64_t lead_exp = 0;
    bool seen_significant = false;
    // Integer digits from the first non-zero one: "007.5" counts 1.
    int64_t int_digits = 0;

    while (p < end && is_digit(*p))
    {
        if (*p != '0')
            seen_significant = true;
        if (seen_significant)
            int_digits++;
        mantissa_digits++;
        p++;
    }
    // Zeros between the point and the first significant digit when the integer part had none:
    // "0.001" counts 2.
    int64_t frac_zeros = 0;
    if (p < end && *p == '.')
    {
        p++;
        while (p < end && is_digit(*p))
        {
            if (!seen_significant)
            {
                if (*p != '0')
                    seen_significant = true;
                else
                    frac_zeros++;
            }
            mantissa_digits++;
            p++;
        }
    }
    // A lone sign or "." holds no digit; ".5" and "5." both pass.
    if (mantissa_digits == 0)
        return false;

    const char *mant_end = p;
    int64_t exp = 0;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        const char *q = p + 1;
        bool exp_negative = false;
        if (q < end && (*q == '+' || *q == '-'))
        {
            exp_negative = (*q == '-');
            q++;
        }
        // The exponent is taken only with a digit behind it; in "1e" or "1e+" mant_end stays
        // before the "e", so the text reads as 1.
        if (q < end && is_digit(*q))
        {
            while (q < end && is_digit(*q))
            {
                // Further exponent digits are consumed but no longer added, which keeps exp near
                // 10^10 at most and far from int64 overflow.
                if (exp < 1000000000)
                    exp = exp * 10 + (*q - '0');
                q++;
            }
            if (exp_negative)
                exp = -exp;
            mant_end = q;
        }
    }

    float value = 0.0f;
    // An all-zero mantissa such as "0.000e99" skips from_chars and gives 0, or -0 behind a "-".
    if (seen_significant)
    {
        // from_chars sees the text without white space or sign, from the first digit to mant_end,
        // and parses it without the locale.
        auto r = std::from_chars(start, mant_end, value, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range)
        {
            // from_chars leaves value unmodified on a range error, so the decimal exponent of the
            // first significant digit picks the result: "123e40" gives 2+40=42 and infinity,
            // "0.001e-50" gives -3-50=-53 and zero.
            lead_exp = (int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1)) + exp;
            value = lead_exp > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        }
        else if (r.ec != std::errc())
            return false;
    }

    *out = negative ? -value : value;
    return true;
}

bool read_float(const std::string &s, float *out)
{
    return read_float(s.data(), s.data() + s.size(), out);
}

// The unsigned readers' rules; false when the text holds no accepted number.
bool unsigned_reading(const std::string &str, uint64_t *out)
{
    if (str.empty())
        return false;

    // Any other first byte goes to the decimal reader, so " 12" reads 12, "-1" reads all ones, and
    // " 0x10" reads 0 because the digits stop at "x".
    if (str[0] != '0')
        return read_integer(str, 0, false, out);

    if (str.size() == 1)
    {
        *out = 0;
        return true;
    }

    // Only a lowercase "0x" opens a hexadecimal number.
    if (str[1] == 'x')
        return str.size() > 2 && read_integer(str, 2, true, out);

    // Leading zeros are dropped; zeros alone hold no number.
    size_t first = str.find_first_not_of('0');
    // Zeros alone, such as "00", hold no number, unlike "0" itself.
    if (first == std::string::npos)
        return false;
    // "012" reads as decimal 12, not octal; "0X1F" fails because the first byte that is not '0' is
    // the "X".
    return read_integer(str, first, false, out);
}

// Lowercase digits without prefix or padding: 26 gives "1a".
std::string hex_digits(uint64_t value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%" PRIx64, value);
    return buf;
}

std::string join_unsigned(const uint64_t *values, size_t count, bool hex)
{
    std::string out;
    for (size_t i = 0; i < count; i++)
    {
        if (i != 0)
            out += ", ";
        out += Utils::UnsignedToString(values[i], hex);
    }
    return out;
}

template <typename T>
std::string join_unsigned_vector(const std::vector<T> &list, bool hex)
{
    // Each element is widened to uint64_t so one join serves every element width.
    std::vector<uint64_t> wide(list.begin(), list.end());
    return join_unsigned(wide.data(), wide.size(), hex);
}

std::string vectors_to_string(const float *vectors, uint64_t count, unsigned n)
{
    std::string out;
    for (uint64_t i = 0; i < count; i++)
    {
        if (i != 0)
            out += ", ";
        out += "{ ";
        for (unsigned c = 0; c < n; c++)
        {
            if (c != 0)
                out += ", ";
            out += Utils::FloatToString(vectors[i * n + c]);
        }
        out += " }";
    }
    return out;
}

// A state machine over the text; on -1, out keeps the values read before the error.
int64_t vectors_from_string(const std::string &str, std::vector<float> &out, size_t n)
{
    enum class State { BeforeGroup, BeforeValue, InValue, AfterGroup };

    out.clear();
    // An empty or all-blank text holds no group and gives 0.
    if (str.empty())
        return 0;

    State state = State::BeforeGroup;
    std::string component;
    int64_t count = 0;

    auto convert = [&]() -> bool {
        float f;
        if (!read_float(component, &f))
            return false;
        out.push_back(f);
        return true;
    };

    for (char ch : str)
    {
        unsigned char c = (unsigned char)ch;
        // Blank and high bytes are dropped everywhere, also inside a number, so "1 2" in a
        // component reads as 12.
        if (c <= 0x20 || c >= 0x80)
            continue;

        switch (state)
        {
        case State::BeforeGroup:
            if (ch != '{')
                return -1;
            state = State::BeforeValue;
            break;

        case State::BeforeValue:
            if (ch == ',' || ch == '{' || ch == '}')
                return -1;
            // The first byte of a component; it is converted only when the ',' or '}' that closes
            // it arrives.
            component.assign(1, ch);
            state = State::InValue;
            break;

        case State::InValue:
        {
            // True when this component completes a vector: with n = 3 and two values of the group
            // already pushed, 2 % 3 == 2, so a ',' is refused and a '}' accepted.
            bool last_component = (out.size() % n) == n - 1;
            if (ch == ',')
            {
                if (last_component || !convert())
                    return -1;
                state = State::BeforeValue;
            }
            else if (ch == '}')
            {
                if (!last_component || !convert())
                    return -1;
                count++;
                state = State::AfterGroup;
            }
            else
            {
                component += ch;
            }
            break;
        }

        case State::AfterGroup:
            if (ch != ',')
                return -1;
            state = State::BeforeGroup;
            break;
        }
    }

    // A trailing ',' after the last group ends in BeforeGroup and is accepted; ending inside a
    // group gives -1.
    if (state == State::BeforeGroup || state == State::AfterGroup)
        return count;
    return -1;
}

} // namespace

namespace Utils
{

// ---- Numbers to text ----

std::string UnsignedToString(uint64_t value, bool hex)
{
    // 20 decimal digits or "0x" and 16 digits fit the buffer with room to spare.
    char buf[32];
    if (hex)
        snprintf(buf, sizeof(buf), "0x%" PRIx64, value);
    else
        snprintf(buf, sizeof(buf), "%" PRIu64, value);
    return buf;
}

// Hexadecimal text of a value; a fixed width pads with `pad` ('0', or a blank
// for the 64-bit field) to `width` digits.
static std::string hex_text(uint64_t value, bool fixed_width, int width, char pad, bool prefix)
{
    char buf[32];
    // Without fixed_width the width is 0, so the field is just as wide as the digits; the "0x"
    // goes in front of any blank padding.
    snprintf(buf, sizeof(buf), pad == '0' ? "%0*" PRIx64 : "%*" PRIx64, fixed_width ? width : 0, value);
    return prefix ? std::string("0x") + buf : std::string(buf);
}

std::string UnsignedToHexString(uint8_t value, bool fixed_width, bool prefix)
{
    return hex_text(value, fixed_width, 2, '0', prefix);
}

std::string UnsignedToHexString(uint16_t value, bool fixed_width, bool prefix)
{
    return hex_text(value, fixed_width, 4, '0', prefix);
}

std::string UnsignedToHexString(uint32_t value, bool fixed_width, bool prefix)
{
    return hex_text(value, fixed_width, 8, '0', prefix);
}

std::string UnsignedToHexString(uint64_t value, bool fixed_width, bool prefix)
{
    // The 64-bit field is padded with blanks, not zeros.
    return hex_text(value, fixed_width, 16, ' ', prefix);
}

std::string SignedToString(int64_t value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%" PRId64, value);
    return buf;
}

std::string FloatToString(float value)
{
    // The float converts to double exactly; 9 significant digits are enough for the text to read
    // back to the same float.
    double d = value;
    if (std::isnan(d))
        return std::signbit(d) ? "-nan" : "nan";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";

    // The "%.9g" text, produced without the C locale's decimal point.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::general, 9);
    std::string s(buf, r.ptr);

    // Exponents carry at least three digits: "1e+10" becomes "1e+010".
    size_t e = s.find('e');
    if (e != std::string::npos)
    {
        // "%g" writes a sign and at least two exponent digits, so "1e+10" has digits_at 3 and two
        // digits and gets one '0', giving "1e+010".
        size_t digits_at = e + 2; // behind "e" and its sign
        size_t digits = s.size() - digits_at;
        if (digits < 3)
            s.insert(digits_at, 3 - digits, '0');
    }
    else if (s.find('.') == std::string::npos)
    {
        // An integral value without exponent gains ".0": 3 gives "3.0", -0 gives "-0.0".
        s += ".0";
    }
    return s;
}

std::string ColorToString(uint32_t color, bool alpha)
{
    char buf[16];
    // Without alpha the top byte is dropped: 0x80FF0000 gives "#FF0000".
    if (alpha)
        snprintf(buf, sizeof(buf), "#%08X", (unsigned)color);
    else
        snprintf(buf, sizeof(buf), "#%06X", (unsigned)(color & 0xFFFFFF));
    return buf;
}

std::string GUID2String(const uint8_t *guid)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // 32 digits and 4 dashes.
    out.reserve(36);
    for (int i = 0; i < 16; i++)
    {
        out += digits[guid[i] >> 4];
        out += digits[guid[i] & 0xF];
        // Dashes after bytes 3, 5, 7 and 9 give groups of 4, 2, 2, 2 and 6 bytes.
        if (i == 3 || i == 5 || i == 7 || i == 9)
            out += '-';
    }
    return out;
}

std::string BinaryString(const uint8_t *data, uint64_t size, bool spaces, bool prefix)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // A size of 0 gives the empty string.
    for (uint64_t i = 0; i < size; i++)
    {
        if (spaces && i != 0)
            out += ' ';
        if (prefix)
            out += "0x";
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    return out;
}

std::string ZORPModelFileName(uint32_t first, uint32_t second, const char *extension)
{
    // second is reinterpreted as int32_t, so 0xFFFFFFFF prints "-1"; 0x1A, 5 and ".bin" give
    // "0x1a_5.bin".
    std::string out = "0x" + hex_digits(first) + "_" + SignedToString((int32_t)second);
    if (extension)
        out += extension;
    // The cut counts the extension too, so a long extension can be shortened.
    if (out.size() > 47)
        out.resize(47);
    return out;
}

uint32_t GetLongVersion(uint32_t number)
{
    if (number > 9999)
        return 0xFFFFFFFF;

    uint32_t packed = 0;
    uint32_t divisor = 1000;
    for (int i = 0; i < 4; i++)
    {
        // Each decimal digit becomes its ASCII byte, thousands first: 42 gives "0042", packed as
        // 0x30303432.
        packed = (packed << 8) | (uint32_t)('0' + (number / divisor) % 10);
        divisor /= 10;
    }
    return packed;
}

std::string ToSingleString(const std::vector<std::string> &list, const std::string &separator,
                           bool null_for_empty)
{
    std::string out;
    // With {"a", "", "b"} and ", " the result is "a, NULL, b", or "a, , b" without null_for_empty.
    for (size_t i = 0; i < list.size(); i++)
    {
        if (i != 0)
            out += separator;
        if (list[i].empty())
        {
            if (null_for_empty)
                out += "NULL";
        }
        else
        {
            out += list[i];
        }
    }
    return out;
}

std::string ToSingleString(const std::vector<uint32_t> &list, bool hex)
{
    return join_unsigned_vector(list, hex);
}

std::string ToSingleString(const std::vector<uint16_t> &list, bool hex)
{
    return join_unsigned_vector(list, hex);
}

std::string ToSingleString(const std::vector<uint8_t> &list, bool hex)
{
    return join_unsigned_vector(list, hex);
}

std::string ToSingleString(const std::vector<float> &list)
{
    std::string out;
    for (size_t i = 0; i < list.size(); i++)
    {
        if (i != 0)
            out += ", ";
        out += FloatToString(list[i]);
    }
    return out;
}

std::string Vectors2DToString(const float *vectors, uint64_t count)
{
    return vectors_to_string(vectors, count, 2);
}

std::string Vectors3DToString(const float *vectors, uint64_t count)
{
    return vectors_to_string(vectors, count, 3);
}

std::string Vectors4DToString(const float *vectors, uint64_t count)
{
    return vectors_to_string(vectors, count, 4);
}

// ---- Text to numbers ----

uint64_t GetUnsigned64(const std::string &str, uint64_t def)
{
    uint64_t v;
    return unsigned_reading(str, &v) ? v : def;
}

uint32_t GetUnsigned(const std::string &str, uint32_t def)
{
    // The 64-bit sums wrap modulo 2^64, so their low 32 bits are the sums
    // modulo 2^32.
    uint64_t v;
    return unsigned_reading(str, &v) ? (uint32_t)v : def;
}

// The first steps of unsigned_reading without its leading-zero rule.
int32_t GetSigned(const std::string &str, int32_t def)
{
    uint64_t v;

    if (str.empty())
        return def;
    // Values wrap to 32 bits: "4294967295" gives -1.
    if (str[0] != '0')
        return read_integer(str, 0, false, &v) ? (int32_t)(uint32_t)v : def;
    if (str.size() == 1)
        return 0;
    if (str[1] == 'x' && str.size() > 2)
        return read_integer(str, 2, true, &v) ? (int32_t)(uint32_t)v : def;
    return def;
}

bool GetBoolean(const std::string &str, bool def)
{
    // The words are tested before the number, so "FALSE" and "True" work in any case.
    std::string l = ToLowerCase(str);
    if (l == "false" || l == "0")
        return false;
    if (l == "true")
        return true;
    // "2" gives true; "00" and "0x0" read no non-zero number and fall to def, as does "yes".
    if (GetUnsigned(str, 0) != 0)
        return true;
    return def;
}

float GetFloat(const std::string &str, float def)
{
    float f;
    return read_float(str, &f) ? f : def;
}

bool ReadFloat(const std::string &str, float *out)
{
    return read_float(str, out);
}

uint32_t GetShortVersion(uint32_t packed)
{
    uint32_t number = 0;
    // The top byte is read first, reversing GetLongVersion: 0x31323334 gives 1234.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char c = (char)((packed >> shift) & 0xFF);
        if (!is_digit(c))
            return 0xFFFFFFFF;
        number = number * 10 + (uint32_t)(c - '0');
    }
    return number;
}

bool String2GUID(uint8_t *guid, const std::string &str)
{
    if (str.size() != 36)
        return false;

    size_t pos = 0;
    // Four dashes and 32 digits make exactly 36 bytes, so pos + 1 stays inside the text; guid may
    // be partly written when false comes back.
    for (int i = 0; i < 16; i++)
    {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
        {
            if (str[pos] != '-')
                return false;
            pos++;
        }
        int hi = hex_value(str[pos]);
        int lo = hex_value(str[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        guid[i] = (uint8_t)((hi << 4) | lo);
        pos += 2;
    }
    return true;
}

int64_t GetVectors2DFromString(const std::string &str, std::vector<float> &out)
{
    return vectors_from_string(str, out, 2);
}

int64_t GetVectors3DFromString(const std::string &str, std::vector<float> &out)
{
    return vectors_from_string(str, out, 3);
}

int64_t GetVectors4DFromString(const std::string &str, std::vector<float> &out)
{
    return vectors_from_string(str, out, 4);
}

bool BinaryStringToBuf(const std::string &str, uint8_t *buf, uint64_t size)
{
    // Blanks, bytes 0x80-0xFF and every "0x" prefix are skipped wherever
    // they stand, also between the two digits of a byte. The text must fill
    // the buffer exactly.
    std::string l = ToLowerCase(str);
    uint64_t written = 0;
    int pending = -1;

    for (size_t i = 0; i < l.size(); i++)
    {
        unsigned char c = (unsigned char)l[i];
        if (c <= 0x20 || c >= 0x80)
            continue;

        if (c == '0' && i + 1 < l.size() && l[i + 1] == 'x')
        {
            i++;
            continue;
        }

        int d = hex_value((char)c);
        if (d < 0)
            return false;

        if (pending < 0)
        {
            pending = d;
        }
        else
        {
            // A digit pair beyond size fails before anything is written past the buffer.
            if (written >= size)
                return false;
            buf[written++] = (uint8_t)((pending << 4) | d);
            pending = -1;
        }
    }

    // An odd digit count or too few pairs fails; buf may then be partly written.
    return pending < 0 && written == size;
}

// ---- Tests and edits ----

void TrimString(std::string &str, bool left, bool right)
{
    if (right)
    {
        size_t n = str.size();
        while (n > 0 && is_blank(str[n - 1]))
            n--;
        str.resize(n);
    }
    if (left)
    {
        size_t n = 0;
        // The leading blanks are counted and then erased in one call.
        while (n < str.size() && is_blank(str[n]))
            n++;
        str.erase(0, n);
    }
}

bool IsEmptyString(const std::string &str)
{
    for (char c : str)
    {
        if (!is_blank(c))
            return false;
    }
    return true;
}

std::string GetFileNameString(const std::string &path)
{
    // "dir/sub\\f.txt" gives "f.txt"; a path ending in a separator gives "".
    size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos)
        return path;
    return path.substr(pos + 1);
}

std::string GetDirNameString(const std::string &path)
{
    // "dir/sub\\f.txt" gives "dir/sub"; a name without separator is returned whole.
    size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos)
        return path;
    return path.substr(0, pos);
}

std::string ToLowerCase(const std::string &str)
{
    std::string out = str;
    for (char &c : out)
        c = lower(c);
    return out;
}

std::string ToUpperCase(const std::string &str)
{
    std::string out = str;
    for (char &c : out)
        c = upper(c);
    return out;
}

bool IsAlphaNumeric(const std::string &str)
{
    for (char c : str)
    {
        if (!is_digit(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z'))
            return false;
    }
    return true;
}

bool HasOnlyDigits(const std::string &str)
{
    for (char c : str)
    {
        if (!is_digit(c))
            return false;
    }
    return true;
}

bool BeginsWith(const std::string &str, const std::string &prefix, bool case_sensitive)
{
    if (str.size() < prefix.size())
        return false;
    if (case_sensitive)
        return str.compare(0, prefix.size(), prefix) == 0;
    // Lowercase copies of the head and the prefix are compared; an empty prefix always matches.
    return ToLowerCase(str.substr(0, prefix.size())) == ToLowerCase(prefix);
}

bool EndsWith(const std::string &str, const std::string &suffix, bool case_sensitive)
{
    if (str.size() < suffix.size())
        return false;
    size_t at = str.size() - suffix.size();
    if (case_sensitive)
        return str.compare(at, suffix.size(), suffix) == 0;
    return ToLowerCase(str.substr(at)) == ToLowerCase(suffix);
}

size_t CharCount(const std::string &str, char c)
{
    size_t n = 0;
    for (char x : str)
    {
        if (x == c)
            n++;
    }
    return n;
}

size_t Replace(std::string &str, const std::string &from, const std::string &to)
{
    // An empty from would match everywhere, so nothing is replaced.
    if (from.empty())
        return 0;
    size_t pos = str.find(from);
    if (pos == std::string::npos)
        return 0;

    // A text of the same length is written over each match where it stands.
    size_t count = 0;
    if (to.size() == from.size())
    {
        // The search resumes after the written text: Replace("aaa", "aa", "bb") gives "bba" and 1.
        for (; pos != std::string::npos; pos = str.find(from, pos + to.size()))
        {
            str.replace(pos, to.size(), to);
            count++;
        }
        return count;
    }

    // The bytes after an inserted text are the rest of the original, so
    // searching on in the original is the same as searching on after the
    // inserted text. The matches are counted first, so that the result is
    // built in one buffer of its exact size and no byte is moved twice.
    for (size_t at = pos; at != std::string::npos; at = str.find(from, at + from.size()))
        count++;

    std::string out;
    // "a-b-c" with "-" → "::" counts 2, so 5 - 2 + 4 = 7 bytes, "a::b::c".
    out.reserve(str.size() - count * from.size() + count * to.size());
    size_t done = 0;
    // Searching from done, just past the last match, finds the same non-overlapping matches as the
    // counting pass.
    for (; pos != std::string::npos; pos = str.find(from, done))
    {
        out.append(str, done, pos - done);
        out += to;
        done = pos + from.size();
    }
    out.append(str, done, std::string::npos);

    // The swap puts the whole result in place at once.
    str.swap(out);
    return count;
}

} // namespace Utils

// ---- Splitting ----

namespace
{

// Adds one item of a split: blank items are dropped with skip_empty, the
// rest is trimmed as asked and "NULL" becomes the empty item.
void add_item(std::vector<std::string> &list, std::string item, bool skip_empty, bool trim_right,
              bool null_rule)
{
    // Blankness is judged before trimming; without skip_empty a blank item is kept and trimmed to
    // "".
    if (skip_empty && Utils::IsEmptyString(item))
        return;
    Utils::TrimString(item, true, trim_right);
    // The test comes after trimming and is case-sensitive, so " NULL " counts but "null" does not.
    if (null_rule && item == "NULL")
        item.clear();
    list.push_back(std::move(item));
}

} // namespace

namespace Utils
{

uint64_t GetMultipleStrings(const std::string &str, std::vector<std::string> &list, char separator,
                            bool skip_empty, bool trim_end)
{
    list.clear();
    // Without skip_empty, "NULL" becomes one empty item instead of none.
    if (skip_empty && (str.empty() || str == "NULL"))
        return 0;

    size_t start = 0;
    for (;;)
    {
        // "a, b,,NULL" with ',' and skip_empty gives "a", "b" and "": the blank item is dropped
        // and "NULL" becomes empty.
        size_t pos = str.find(separator, start);
        if (pos == std::string::npos)
        {
            // The last item is trimmed at both ends whatever trim_end says.
            add_item(list, str.substr(start), skip_empty, true, true);
            return list.size();
        }
        add_item(list, str.substr(start, pos - start), skip_empty, trim_end, true);
        start = pos + 1;
    }
}

uint64_t GetMultipleStrings(const std::string &str, std::vector<std::string> &list,
                            const std::string &separator, bool skip_empty)
{
    list.clear();
    if (skip_empty && (str.empty() || str == "NULL"))
        return 0;

    size_t start = 0;
    for (;;)
    {
        // An empty separator makes the whole text one item.
        size_t pos = separator.empty() ? std::string::npos : str.find(separator, start);
        if (pos == std::string::npos)
        {
            // A last item "NULL" stands for the empty item only with skip_empty.
            add_item(list, str.substr(start), skip_empty, true, skip_empty);
            return list.size();
        }
        add_item(list, str.substr(start, pos - start), skip_empty, true, true);
        start = pos + separator.size();
    }
}

uint64_t GetMultipleStringsSpaces(const std::string &str, std::vector<std::string> &list)
{
    list.clear();
    std::string token;
    bool open = false;

    for (char ch : str)
    {
        unsigned char c = (unsigned char)ch;
        // Bytes 0x21-0x7F, including 0x7F, build a word; any other byte ends one, and runs of them
        // add nothing.
        if (c >= 0x21 && c <= 0x7F)
        {
            token += ch;
            open = true;
        }
        else if (open)
        {
            list.push_back(token);
            token.clear();
            open = false;
        }
    }

    // The last token is pushed even when empty: "  x  y " gives "x", "y" and "", and "" gives one
    // empty item.
    list.push_back(token);
    return list.size();
}

} // namespace Utils
