#include "UtilsEncoding.h"

#include <cstring>
#include <new>

namespace
{

const char base64_table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encoded characters per line of Base64 output.
const size_t BASE64_LINE = 76;

int base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool base64_space(unsigned char c)
{
    return c >= 0x01 && c <= 0x20;
}

uint32_t float_bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

float bits_float(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

} // namespace

namespace Utils
{

std::string Ucs2ToUtf8(const std::u16string &str)
{
    std::string out;
    out.reserve(str.size());

    for (char16_t unit : str)
    {
        uint32_t c = unit;
        if (c == 0)
            continue;

        // Surrogates have no character of their own in UCS-2, and U+FFFF is
        // no character at all: the conversion ends there.
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFF)
            break;

        if (c < 0x80)
        {
            out += (char)c;
        }
        else if (c < 0x800)
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUcs2(const std::string &str)
{
    std::u16string out;
    const unsigned char *p = (const unsigned char *)str.data();
    const unsigned char *end = p + str.size();

    auto continuation = [&](const unsigned char *q) { return q < end && (*q & 0xC0) == 0x80; };

    while (p < end && *p != 0)
    {
        unsigned char lead = *p;

        if (lead < 0x80)
        {
            out += (char16_t)lead;
            p++;
        }
        else if (lead >= 0xC0 && lead <= 0xDF)
        {
            // 0xC0 and 0xC1 only start overlong forms of ASCII characters
            // (0xC0 0xAF would be a hidden "/"); they end the conversion.
            if (lead < 0xC2 || !continuation(p + 1))
                break;
            out += (char16_t)(((lead & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            if (!continuation(p + 1) || !continuation(p + 2))
                break;
            // A three-byte form below U+0800 is overlong.
            if (lead == 0xE0 && p[1] < 0xA0)
                break;
            out += (char16_t)(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        }
        else
        {
            // A stray continuation byte, or a lead of a form of four bytes or
            // more, which has no UCS-2 character.
            break;
        }
    }
    return out;
}

std::string Base64Encode(const uint8_t *data, uint64_t size, bool add_newlines)
{
    std::string out;
    out.reserve((size_t)(size / 3 * 4 + size / 57 + 8));

    if (add_newlines)
        out += '\n';

    uint64_t groups = 0;
    for (uint64_t i = 0; i < size; i += 3)
    {
        uint64_t left = size - i;
        uint32_t b0 = data[i];
        uint32_t b1 = left > 1 ? data[i + 1] : 0;
        uint32_t b2 = left > 2 ? data[i + 2] : 0;
        uint32_t v = (b0 << 16) | (b1 << 8) | b2;

        out += base64_table[(v >> 18) & 0x3F];
        out += base64_table[(v >> 12) & 0x3F];
        out += left > 1 ? base64_table[(v >> 6) & 0x3F] : '=';
        out += left > 2 ? base64_table[v & 0x3F] : '=';

        groups++;
        if (groups % (BASE64_LINE / 4) == 0 && i + 3 < size)
            out += '\n';
    }

    if (add_newlines && (out.empty() || out.back() != '\n'))
        out += '\n';

    return out;
}

uint8_t *Base64Decode(const std::string &data, uint64_t *size)
{
    const unsigned char *text = (const unsigned char *)data.data();
    size_t len = data.size();

    // Characters that are not white space, and how many of them stand from
    // the first "=" to the end.
    uint64_t count = 0;
    uint64_t pad = 0;
    bool seen_pad = false;
    for (size_t i = 0; i < len; i++)
    {
        if (base64_space(text[i]))
            continue;
        if (text[i] == '=')
            seen_pad = true;
        count++;
        if (seen_pad)
            pad++;
    }

    if (count % 4 != 0)
        return nullptr;

    // Padding is only valid in the last two places; a text with more (such
    // as "====") cannot decode, and its size would be negative.
    if (pad > 2)
        return nullptr;

    uint64_t expected = count / 4 * 3 - pad;
    *size = expected;

    uint8_t *buf = new (std::nothrow) uint8_t[expected];
    if (!buf)
        return nullptr;

    uint64_t written = 0;
    uint64_t index = 0; // position among the non-white-space characters
    size_t i = 0;
    for (;;)
    {
        while (i < len && base64_space(text[i]))
            i++;
        if (i >= len)
            break;

        int v[4];
        bool padded[4];
        for (int k = 0; k < 4; k++, i++, index++)
        {
            unsigned char c = i < len ? text[i] : 0;
            if (i < len && c == '=' && index + 2 >= count)
            {
                padded[k] = true;
                v[k] = 0;
                continue;
            }
            v[k] = i < len ? base64_value(c) : -1;
            if (v[k] < 0)
            {
                delete[] buf;
                return nullptr;
            }
            padded[k] = false;
        }

        // A "=" may not open a group.
        if (padded[0] || padded[1])
        {
            delete[] buf;
            return nullptr;
        }

        uint32_t bits = ((uint32_t)v[0] << 18) | ((uint32_t)v[1] << 12) | ((uint32_t)v[2] << 6) | (uint32_t)v[3];
        int n = padded[2] ? 1 : (padded[3] ? 2 : 3);
        if (written + (uint64_t)n > expected)
        {
            delete[] buf;
            return nullptr;
        }
        buf[written++] = (uint8_t)(bits >> 16);
        if (n > 1)
            buf[written++] = (uint8_t)(bits >> 8);
        if (n > 2)
            buf[written++] = (uint8_t)bits;
    }

    if (written != expected)
    {
        delete[] buf;
        return nullptr;
    }
    return buf;
}

uint16_t FloatToHalf(float f)
{
    uint32_t bits = float_bits(f);
    uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
    uint32_t mag = bits & 0x7FFFFFFF;

    if (mag > 0x7F800000)
        return sign | 0x7FFF;
    // Above 65504 (and for infinity) the result is infinity.
    if (mag > 0x477FE000)
        return sign | 0x7C00;
    if (mag == 0)
        return sign;

    uint32_t v;
    if (mag >= 0x38800000)
    {
        // A normal half: rebias the exponent from 127 to 15.
        v = mag - 0x38000000;
    }
    else
    {
        // A half subnormal: the significand with its implicit bit, shifted
        // into place; the bits shifted out are dropped.
        uint32_t shift = 113 - (mag >> 23);
        uint32_t significand = (mag & 0x7FFFFF) | 0x800000;
        v = shift >= 24 ? 0 : significand >> shift;
    }

    // Round to the nearest multiple of 2^13, ties to even; a carry out of
    // the fraction raises the exponent.
    v = (v + 0xFFF + ((v >> 13) & 1)) >> 13;
    return (uint16_t)(sign | v);
}

float HalfToFloat(uint16_t h)
{
    uint32_t sign = (uint32_t)(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1F;
    uint32_t frac = h & 0x3FF;

    if (exp == 31)
        return bits_float(sign | 0x7F800000 | (frac << 13));

    if (exp == 0)
    {
        if (frac == 0)
            return bits_float(sign);

        // Subnormal: shift the leading bit into the implicit place.
        int e = 1;
        while ((frac & 0x400) == 0)
        {
            frac <<= 1;
            e--;
        }
        frac &= 0x3FF;
        return bits_float(sign | ((uint32_t)(e + 112) << 23) | (frac << 13));
    }

    return bits_float(sign | ((exp + 112) << 23) | (frac << 13));
}

} // namespace Utils
