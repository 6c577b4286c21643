/*
 * Stores an object's fields as child elements of its element and reads them back. Writers format
 * each value with the UtilsText converters and append a new element that holds it in the "value"
 * attribute; a blob instead goes in as Base64 text in a CDATA child. The silent readers find the
 * first child of that name through param and hand its "value" to the attribute readers of
 * UtilsXml, so those readers' conversion and range rules apply unchanged. Each GetParam form calls
 * its silent twin and prints one message on failure. The 16- and 8-bit forms instead read 32 bits
 * and test the range themselves, so an overflow gets its own message.
 */
#include "UtilsXmlParam.h"

#include <tinyxml.h>

#include "UtilsEncoding.h"
#include "UtilsText.h"
#include "UtilsXml.h"
#include "debug.h"

namespace
{

// The attribute name every value parameter is written to and read from; the writers and the
// readers must agree on it.
const char *const VALUE = "value";

// The first parameter element of that name, or null.
const TiXmlElement *param(const TiXmlElement *root, const char *name)
{
    // Only direct children are searched, and a later element of the same name is never seen.
    return root->FirstChildElement(name);
}

void write_value(TiXmlElement *root, const char *name, const std::string &text)
{
    TiXmlElement *e = new TiXmlElement(name);
    e->SetAttribute(VALUE, text);
    // LinkEndChild hands ownership of the new element to root, so it is not deleted here.
    root->LinkEndChild(e);
}

void cannot_read(const TiXmlElement *root, const char *name)
{
    // Row gives the line of the object's element, not of the parameter, because the parameter may
    // be missing.
    DebugPrintf("Cannot read parameter \"%s\" (object at line %d)\n", name, root->Row());
}

// Reads "value" of the first parameter element of that name with the
// attribute reader of the value's type.
template <typename T>
bool read_unsigned(const TiXmlElement *root, const char *name, T *value)
{
    // T selects the UtilsXml overload, so the uint16_t and uint8_t forms get that reader's range
    // test.
    const TiXmlElement *e = param(root, name);
    return e && Utils::ReadAttrUnsigned(e, VALUE, value);
}

// A list of unsigned items, each at most max; the values before a failing
// item stay in the list.
template <typename T>
bool read_unsigned_list(const TiXmlElement *root, const char *name, std::vector<T> &values, uint32_t max)
{
    // The list is emptied first, so a missing parameter also leaves it empty.
    values.clear();
    std::vector<std::string> items;
    if (!Utils::ReadParamMultipleStrings(root, name, items))
        return false;
    for (const std::string &item : items)
    {
        // ReadParamMultipleStrings has already trimmed the items and dropped blank ones, so "1, 2,
        // , 3" gives 1, 2 and 3. An item of 300 in a uint8_t list stops the read and keeps the
        // earlier values. The 0xFFFFFFFF limit of the 32-bit form cannot be exceeded.
        uint32_t v = Utils::GetUnsigned(item, 0);
        if (v > max)
            return false;
        values.push_back((T)v);
    }
    return true;
}

// An array form over a growable-list reader: exactly count items or nothing changes.
template <typename T, typename ReadList>
bool read_array(const TiXmlElement *root, const char *name, T *values, size_t count, ReadList read_list)
{
    // Reading into a local list keeps the caller's array untouched when the read fails or the
    // length differs from count.
    std::vector<T> list;
    if (!read_list(root, name, list) || list.size() != count)
        return false;
    for (size_t i = 0; i < count; i++)
        values[i] = list[i];
    return true;
}

// Tries each name with the given silent reader and stops at the first success; with the names "a",
// "b", null, "d", null it tries a, b and d.
template <typename T, typename Read>
bool read_with_names(const TiXmlElement *root, T *value, const char *const names[5], Read read)
{
    for (int i = 0; i < 5; i++)
    {
        // The first two names are always tried, the others when given.
        if (i >= 2 && !names[i])
            continue;
        if (read(root, names[i], value))
            return true;
    }
    return false;
}

// The twin of a silent reader: the cannot-read message when it fails.
bool reported(bool ok, const TiXmlElement *root, const char *name)
{
    // ok passes through unchanged, so a Get form returns exactly what its Read twin returned.
    if (!ok)
        cannot_read(root, name);
    return ok;
}

template <typename T>
bool get_unsigned_narrow(const TiXmlElement *root, const char *name, T *value, uint32_t max, int bits)
{
    uint32_t v;
    // A missing or unreadable parameter is already reported inside GetParamUnsigned, so this
    // returns without a second message.
    if (!Utils::GetParamUnsigned(root, name, &v))
        return false;
    // Example: a value of 300 read as uint8_t passes the 32-bit read and then fails here with the
    // 8-bit message. In every case exactly one message is printed and *value is untouched.
    if (v > max)
    {
        DebugPrintf("Parameter \"%s\" is out of %d bits limit. (object at line %d)\n", name, bits, root->Row());
        return false;
    }
    *value = (T)v;
    return true;
}

} // namespace

namespace Utils
{

// ---- Writing ----

void WriteParamString(TiXmlElement *root, const char *name, const std::string &value)
{
    write_value(root, name, value);
}

void WriteParamMultipleStrings(TiXmlElement *root, const char *name, const std::vector<std::string> &values)
{
    // An empty item is written as "NULL", which ReadParamMultipleStrings turns back into an empty
    // text.
    write_value(root, name, ToSingleString(values, ", ", true));
}

void WriteParamUnsigned(TiXmlElement *root, const char *name, uint64_t value, bool hexadecimal)
{
    write_value(root, name, UnsignedToString(value, hexadecimal));
}

void WriteParamSigned(TiXmlElement *root, const char *name, int64_t value)
{
    write_value(root, name, SignedToString(value));
}

void WriteParamMultipleUnsigned(TiXmlElement *root, const char *name, const std::vector<uint32_t> &values,
                                bool hexadecimal)
{
    write_value(root, name, ToSingleString(values, hexadecimal));
}

void WriteParamMultipleUnsigned(TiXmlElement *root, const char *name, const std::vector<uint16_t> &values,
                                bool hexadecimal)
{
    write_value(root, name, ToSingleString(values, hexadecimal));
}

void WriteParamMultipleUnsigned(TiXmlElement *root, const char *name, const std::vector<uint8_t> &values,
                                bool hexadecimal)
{
    write_value(root, name, ToSingleString(values, hexadecimal));
}

void WriteParamGUID(TiXmlElement *root, const char *name, const uint8_t *guid)
{
    // Goes through WriteParamString, so the GUID is an ordinary value attribute that ReadParamGUID
    // reads back through ReadParamString.
    WriteParamString(root, name, GUID2String(guid));
}

void WriteParamBoolean(TiXmlElement *root, const char *name, bool value)
{
    // ReadAttrBoolean accepts these words in any letter case, so they round-trip.
    write_value(root, name, value ? "true" : "false");
}

void WriteParamFloat(TiXmlElement *root, const char *name, float value)
{
    // FloatToString writes infinities and NaN as words that xml_float in UtilsXml reads back.
    write_value(root, name, FloatToString(value));
}

void WriteParamMultipleFloats(TiXmlElement *root, const char *name, const std::vector<float> &values)
{
    write_value(root, name, ToSingleString(values));
}

void WriteParamBlob(TiXmlElement *root, const char *name, const uint8_t *data, uint64_t size)
{
    TiXmlElement *e = new TiXmlElement(name);
    // The blob goes in a text child rather than an attribute. SetCDATA makes TinyXML print it
    // inside a CDATA section, and ReadParamBlob decodes that first child.
    TiXmlText *text = new TiXmlText(Base64Encode(data, size, true));
    text->SetCDATA(true);
    e->LinkEndChild(text);
    root->LinkEndChild(e);
}

// ---- Silent reading ----

bool ReadParamString(const TiXmlElement *root, const char *name, std::string &value, const TiXmlElement **ret)
{
    const TiXmlElement *e = param(root, name);
    // value is assigned only after both the element and its attribute were found, and *ret only
    // after that.
    if (!e || !ReadAttrString(e, VALUE, value))
        return false;
    if (ret)
        *ret = e;
    return true;
}

bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint32_t *value)
{
    return read_unsigned(root, name, value);
}

bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint64_t *value)
{
    return read_unsigned(root, name, value);
}

bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint16_t *value)
{
    return read_unsigned(root, name, value);
}

bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint8_t *value)
{
    return read_unsigned(root, name, value);
}

bool ReadParamSigned(const TiXmlElement *root, const char *name, int32_t *value)
{
    const TiXmlElement *e = param(root, name);
    return e && ReadAttrSigned(e, VALUE, value);
}

bool ReadParamFloat(const TiXmlElement *root, const char *name, float *value)
{
    const TiXmlElement *e = param(root, name);
    return e && ReadAttrFloat(e, VALUE, value);
}

bool ReadParamBoolean(const TiXmlElement *root, const char *name, bool *value)
{
    const TiXmlElement *e = param(root, name);
    return e && ReadAttrBoolean(e, VALUE, value);
}

bool ReadParamGUID(const TiXmlElement *root, const char *name, uint8_t *guid)
{
    std::string text;
    if (!ReadParamString(root, name, text))
        return false;
    // Trimming lets spaces around the GUID text pass; String2GUID then checks the exact form.
    TrimString(text, true, true);
    return String2GUID(guid, text);
}

bool ReadParamUnsignedWithMultipleNames(const TiXmlElement *root, uint32_t *value, const char *name1,
                                        const char *name2, const char *name3, const char *name4,
                                        const char *name5)
{
    const char *const names[5] = {name1, name2, name3, name4, name5};
    // A lambda is needed because ReadParamUnsigned is overloaded, so its bare name cannot be
    // deduced as Read; the uint32_t parameter picks the overload.
    return read_with_names(root, value, names, [](const TiXmlElement *r, const char *n, uint32_t *v) {
        return ReadParamUnsigned(r, n, v);
    });
}

bool ReadParamUnsignedWithMultipleNames(const TiXmlElement *root, uint16_t *value, const char *name1,
                                        const char *name2, const char *name3, const char *name4,
                                        const char *name5)
{
    const char *const names[5] = {name1, name2, name3, name4, name5};
    return read_with_names(root, value, names, [](const TiXmlElement *r, const char *n, uint16_t *v) {
        return ReadParamUnsigned(r, n, v);
    });
}

bool ReadParamFloatWithMultipleNames(const TiXmlElement *root, float *value, const char *name1,
                                     const char *name2, const char *name3, const char *name4, const char *name5)
{
    const char *const names[5] = {name1, name2, name3, name4, name5};
    // ReadParamFloat has a single overload, so it can be passed by name.
    return read_with_names(root, value, names, ReadParamFloat);
}

bool ReadParamMultipleStrings(const TiXmlElement *root, const char *name, std::vector<std::string> &values,
                              const TiXmlElement **ret)
{
    const TiXmlElement *e = param(root, name);
    if (!e || !ReadAttrMultipleStrings(e, VALUE, values, ',', true))
        return false;
    if (ret)
        *ret = e;
    return true;
}

bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint8_t> &values)
{
    return read_unsigned_list(root, name, values, 0xFF);
}

bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint16_t> &values)
{
    return read_unsigned_list(root, name, values, 0xFFFF);
}

bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint32_t> &values)
{
    return read_unsigned_list(root, name, values, 0xFFFFFFFF);
}

// The growable-list reader of the width of the list it is given.
static const auto read_unsigned_list_of_width = [](const TiXmlElement *r, const char *n, auto &l) {
    return ReadParamMultipleUnsigned(r, n, l);
};

bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint8_t *values, size_t count)
{
    return read_array(root, name, values, count, read_unsigned_list_of_width);
}

bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint16_t *values, size_t count)
{
    return read_array(root, name, values, count, read_unsigned_list_of_width);
}

bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint32_t *values, size_t count)
{
    return read_array(root, name, values, count, read_unsigned_list_of_width);
}

bool ReadParamMultipleFloats(const TiXmlElement *root, const char *name, std::vector<float> &values)
{
    // Cleared before the lookup so that a missing element also leaves an empty list; when the
    // element exists, read_list in UtilsXml clears it again.
    values.clear();
    const TiXmlElement *e = param(root, name);
    return e && ReadAttrMultipleFloats(e, VALUE, values);
}

bool ReadParamMultipleFloats(const TiXmlElement *root, const char *name, float *values, size_t count)
{
    // ReadParamMultipleFloats is overloaded, so a lambda picks the vector form for read_array to
    // fill before copying.
    return read_array(root, name, values, count, [](const TiXmlElement *r, const char *n, std::vector<float> &l) {
        return ReadParamMultipleFloats(r, n, l);
    });
}

uint8_t *ReadParamBlob(const TiXmlElement *root, const char *name, uint64_t *size)
{
    const TiXmlElement *e = param(root, name);
    // Only the first child is examined. A CDATA section is a TiXmlText, so ToText accepts it,
    // while a comment or an element in first place gives null.
    if (!e || !e->FirstChild())
        return nullptr;
    const TiXmlText *text = e->FirstChild()->ToText();
    if (!text)
        return nullptr;
    return Base64Decode(text->ValueStr(), size);
}

// ---- Reading with a message on failure ----

bool GetParamString(const TiXmlElement *root, const char *name, std::string &value, const TiXmlElement **ret)
{
    return reported(ReadParamString(root, name, value, ret), root, name);
}

bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint32_t *value)
{
    return reported(ReadParamUnsigned(root, name, value), root, name);
}

bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint64_t *value)
{
    return reported(ReadParamUnsigned(root, name, value), root, name);
}

bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint16_t *value)
{
    // Uses get_unsigned_narrow instead of reported, so an overflow prints the bits message rather
    // than the cannot-read one.
    return get_unsigned_narrow(root, name, value, 0xFFFF, 16);
}

bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint8_t *value)
{
    return get_unsigned_narrow(root, name, value, 0xFF, 8);
}

bool GetParamSigned(const TiXmlElement *root, const char *name, int32_t *value)
{
    return reported(ReadParamSigned(root, name, value), root, name);
}

bool GetParamFloat(const TiXmlElement *root, const char *name, float *value)
{
    return reported(ReadParamFloat(root, name, value), root, name);
}

bool GetParamGUID(const TiXmlElement *root, const char *name, uint8_t *guid)
{
    return reported(ReadParamGUID(root, name, guid), root, name);
}

bool GetParamUnsignedWithMultipleNames(const TiXmlElement *root, uint32_t *value, const char *name1,
                                       const char *name2, const char *name3, const char *name4, const char *name5)
{
    return reported(ReadParamUnsignedWithMultipleNames(root, value, name1, name2, name3, name4, name5), root,
                    name1);
}

bool GetParamUnsignedWithMultipleNames(const TiXmlElement *root, uint16_t *value, const char *name1,
                                       const char *name2, const char *name3, const char *name4, const char *name5)
{
    return reported(ReadParamUnsignedWithMultipleNames(root, value, name1, name2, name3, name4, name5), root,
                    name1);
}

bool GetParamFloatWithMultipleNames(const TiXmlElement *root, float *value, const char *name1,
                                    const char *name2, const char *name3, const char *name4, const char *name5)
{
    return reported(ReadParamFloatWithMultipleNames(root, value, name1, name2, name3, name4, name5), root,
                    name1);
}

bool GetParamMultipleStrings(const TiXmlElement *root, const char *name, std::vector<std::string> &values,
                             const TiXmlElement **ret)
{
    return reported(ReadParamMultipleStrings(root, name, values, ret), root, name);
}

bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint8_t> &values)
{
    return reported(ReadParamMultipleUnsigned(root, name, values), root, name);
}

bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint16_t> &values)
{
    return reported(ReadParamMultipleUnsigned(root, name, values), root, name);
}

bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint32_t> &values)
{
    return reported(ReadParamMultipleUnsigned(root, name, values), root, name);
}

bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint8_t *values, size_t count)
{
    // A count mismatch prints the same cannot-read message as a missing parameter.
    return reported(ReadParamMultipleUnsigned(root, name, values, count), root, name);
}

bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint16_t *values, size_t count)
{
    return reported(ReadParamMultipleUnsigned(root, name, values, count), root, name);
}

bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint32_t *values, size_t count)
{
    return reported(ReadParamMultipleUnsigned(root, name, values, count), root, name);
}

bool GetParamMultipleFloats(const TiXmlElement *root, const char *name, std::vector<float> &values)
{
    return reported(ReadParamMultipleFloats(root, name, values), root, name);
}

bool GetParamMultipleFloats(const TiXmlElement *root, const char *name, float *values, size_t count)
{
    return reported(ReadParamMultipleFloats(root, name, values, count), root, name);
}

uint8_t *GetParamBlob(const TiXmlElement *root, const char *name, uint64_t *size)
{
    uint8_t *data = ReadParamBlob(root, name, size);
    // An empty blob is a non-null array of 0 bytes, so it is not reported.
    if (!data)
        cannot_read(root, name);
    return data;
}

} // namespace Utils
