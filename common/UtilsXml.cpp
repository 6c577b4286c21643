/*
 * Reads attributes of TinyXML elements as typed values and walks child elements by name. Every
 * attribute reader first fetches the raw text through attr_text and fails when the attribute is
 * absent, then converts it. The narrow integer readers share two templates that read a 32-bit
 * value and test it against the width's range before storing. The list readers split the text with
 * ReadAttrMultipleStrings and pass each item to a converter, and the array forms build a temporary
 * list so that the caller's array changes only when the item count matches.
 */
#include "UtilsXml.h"

#include <cmath>
#include <limits>

#include <tinyxml.h>

#include "UtilsText.h"

namespace
{

bool attr_text(const TiXmlElement *elem, const char *name, std::string &text)
{
    // False means the element has no such attribute; an attribute that is present but empty still
    // succeeds with empty text.
    return elem->QueryStringAttribute(name, &text) == TIXML_SUCCESS;
}

// The one float reading of XML texts: the number reading of UtilsText, or
// else "inf"/"nan" in any letter case after white space and a sign.
bool xml_float(const std::string &text, float *out)
{
    // A text the UtilsText reader accepts is used as it is; only its failures fall through to the
    // word test below.
    if (Utils::ReadFloat(text, out))
        return true;

    size_t p = 0;
    // Skips space and the characters from '\t' to '\r': tab, line feed, vertical tab, form feed
    // and carriage return.
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
        p++;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';

    // Only the next three letters count, so "Infinity" and "-INF" both match. When nothing follows
    // the sign, substr gives an empty word and the read fails. Example: " -Nan" skips one space,
    // takes the sign and stores the negated quiet NaN.
    std::string word = Utils::ToLowerCase(text.substr(p, 3));
    float value;
    if (word == "inf")
        value = std::numeric_limits<float>::infinity();
    else if (word == "nan")
        value = std::numeric_limits<float>::quiet_NaN();
    else
        return false;

    *out = negative ? -value : value;
    return true;
}

// Stores the 32-bit reading cast to T only when it is at most max; for example "300" read into a
// uint8_t fails and leaves the variable as it was.
template <typename T>
bool read_unsigned_narrow(const TiXmlElement *elem, const char *name, T *value, uint32_t max)
{
    std::string text;
    if (!attr_text(elem, name, text))
        return false;
    uint32_t v = Utils::GetUnsigned(text, 0);
    if (v > max)
        return false;
    *value = (T)v;
    return true;
}

// The signed twin of read_unsigned_narrow: "-129" read into an int8_t is below -128 and fails
// without a store.
template <typename T>
bool read_signed_narrow(const TiXmlElement *elem, const char *name, T *value, int32_t min, int32_t max)
{
    std::string text;
    if (!attr_text(elem, name, text))
        return false;
    int32_t v = Utils::GetSigned(text, 0);
    if (v < min || v > max)
        return false;
    *value = (T)v;
    return true;
}

// Reads a comma list item by item; convert(item, &value) tells whether the item is good.
template <typename T, typename Convert>
bool read_list(const TiXmlElement *elem, const char *name, std::vector<T> &list, Convert convert)
{
    list.clear();
    std::vector<std::string> items;
    if (!Utils::ReadAttrMultipleStrings(elem, name, items, ',', true))
        return false;

    for (const std::string &item : items)
    {
        T value;
        if (!convert(item, &value))
            return false;
        list.push_back(value);
    }
    return true;
}

// Converts into a temporary list so that a bad item or a wrong count leaves the array untouched;
// "1,2" with count 3 fails.
template <typename T, typename Convert>
bool read_array(const TiXmlElement *elem, const char *name, T *array, size_t count, Convert convert)
{
    std::vector<T> list;
    if (!read_list(elem, name, list, convert) || list.size() != count)
        return false;
    for (size_t i = 0; i < count; i++)
        array[i] = list[i];
    return true;
}

bool convert_u8(const std::string &item, uint8_t *value)
{
    // An item above 255 fails the whole list rather than being truncated.
    uint32_t v = Utils::GetUnsigned(item, 0);
    if (v > 0xFF)
        return false;
    *value = (uint8_t)v;
    return true;
}

// Never rejects an item; under the UtilsText rules a text without a number becomes 0.
bool convert_s32(const std::string &item, int32_t *value)
{
    *value = Utils::GetSigned(item, 0);
    return true;
}

} // namespace

namespace Utils
{

TiXmlElement *FindRoot(const TiXmlHandle &handle, const std::string &name)
{
    // ToElement is null when the handle's node has no child element, and the function then returns
    // null.
    for (TiXmlElement *e = handle.FirstChildElement().ToElement(); e; e = e->NextSiblingElement())
    {
        if (e->ValueStr() == name)
            return e;
    }
    return nullptr;
}

size_t GetElemCount(const TiXmlElement *parent, const char *name, const TiXmlElement **first)
{
    size_t count = 0;
    for (const TiXmlElement *e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        if (e->ValueStr() != name)
            continue;
        if (count == 0 && first)
            *first = e;
        count++;
    }
    return count;
}

void WriteComment(TiXmlElement *parent, const std::string &comment)
{
    TiXmlComment *node = new TiXmlComment(comment.c_str());
    // The constructor stops at a NUL; the whole text is kept.
    node->SetValue(comment);
    parent->LinkEndChild(node);
}

bool ReadAttrString(const TiXmlElement *elem, const char *name, std::string &value)
{
    std::string text;
    if (!attr_text(elem, name, text))
        return false;
    // The swap means value changes only after the attribute was found.
    value.swap(text);
    return true;
}

bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint64_t *value)
{
    std::string text;
    if (!attr_text(elem, name, text))
        return false;
    *value = GetUnsigned64(text, 0);
    return true;
}

bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint32_t *value)
{
    // With a limit of 0xFFFFFFFF the range test cannot fail, so only a missing attribute gives
    // false.
    return read_unsigned_narrow(elem, name, value, 0xFFFFFFFFu);
}

bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint16_t *value)
{
    return read_unsigned_narrow(elem, name, value, 0xFFFFu);
}

bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint8_t *value)
{
    return read_unsigned_narrow(elem, name, value, 0xFFu);
}

bool ReadAttrSigned(const TiXmlElement *elem, const char *name, int32_t *value)
{
    return read_signed_narrow(elem, name, value, INT32_MIN, INT32_MAX);
}

bool ReadAttrSigned(const TiXmlElement *elem, const char *name, int16_t *value)
{
    return read_signed_narrow(elem, name, value, INT16_MIN, INT16_MAX);
}

bool ReadAttrSigned(const TiXmlElement *elem, const char *name, int8_t *value)
{
    return read_signed_narrow(elem, name, value, INT8_MIN, INT8_MAX);
}

bool ReadAttrFloat(const TiXmlElement *elem, const char *name, float *value)
{
    std::string text;
    return attr_text(elem, name, text) && xml_float(text, value);
}

bool ReadAttrBoolean(const TiXmlElement *elem, const char *name, bool *value)
{
    std::string text;
    if (!attr_text(elem, name, text))
        return false;
    // Lowercasing makes "TRUE" and "False" match. Any other text goes through the number reading,
    // so "2" is true, and "yes", which holds no number, reads as 0 and so as false.
    std::string word = ToLowerCase(text);
    if (word == "true")
        *value = true;
    else if (word == "false")
        *value = false;
    else
        *value = GetUnsigned64(text, 0) != 0;
    return true;
}

bool ReadAttrMultipleStrings(const TiXmlElement *elem, const char *name, std::vector<std::string> &list,
                             char separator, bool skip_empty)
{
    std::string text;
    if (!attr_text(elem, name, text))
        return false;
    GetMultipleStrings(text, list, separator, skip_empty, true);
    return true;
}

bool ReadAttrMultipleUnsigned(const TiXmlElement *elem, const char *name, std::vector<uint8_t> &list)
{
    return read_list(elem, name, list, convert_u8);
}

bool ReadAttrMultipleUnsigned(const TiXmlElement *elem, const char *name, uint8_t *array, size_t count)
{
    return read_array(elem, name, array, count, convert_u8);
}

bool ReadAttrMultipleSigned(const TiXmlElement *elem, const char *name, std::vector<int32_t> &list)
{
    return read_list(elem, name, list, convert_s32);
}

bool ReadAttrMultipleSigned(const TiXmlElement *elem, const char *name, int32_t *array, size_t count)
{
    return read_array(elem, name, array, count, convert_s32);
}

bool ReadAttrMultipleFloats(const TiXmlElement *elem, const char *name, std::vector<float> &list)
{
    // xml_float is passed directly as the converter, so list items accept "inf" and "nan" just as
    // single floats do.
    return read_list(elem, name, list, xml_float);
}

bool ReadAttrMultipleFloats(const TiXmlElement *elem, const char *name, float *array, size_t count)
{
    return read_array(elem, name, array, count, xml_float);
}

} // namespace Utils
