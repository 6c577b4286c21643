// Parameter elements: the named fields of an object kept as child elements
// of the object's element, each named after its field. A value parameter
// holds its text in the attribute "value"; a block of bytes holds Base64
// text (line feeds around it and every 76 characters) in a CDATA section.
//
// - WriteParam... appends a new parameter element as the object's last child
//   (the object owns it); an element of the same name is never replaced.
// - ReadParam... reads the first child element of that name only, silently;
//   false when it is missing, lacks "value" or its text does not convert.
//   The texts convert as the attribute readers of UtilsXml do. A value is
//   stored only on success, except that a growable list keeps the items
//   converted before a failing one and a GUID keeps the bytes decoded before
//   a bad character; an array is changed only on success.
// - GetParam... does the same and prints, on failure, one message naming
//   the parameter and the line of the object's element.
// - The blob readers return a new[] array that the caller releases (an
//   empty blob gives an array of 0 bytes), or null.
#ifndef UTILS_XML_PARAM_H
#define UTILS_XML_PARAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

namespace Utils
{

// ---- Writing ----

void WriteParamString(TiXmlElement *root, const char *name, const std::string &value);
// The items joined with ", ", an empty item as "NULL".
void WriteParamMultipleStrings(TiXmlElement *root, const char *name, const std::vector<std::string> &values);
// Decimal, or "0x" and lowercase digits.
void WriteParamUnsigned(TiXmlElement *root, const char *name, uint64_t value, bool hexadecimal = false);
// Signed decimal; read back with 32 bits.
void WriteParamSigned(TiXmlElement *root, const char *name, int64_t value);
// Each value as WriteParamUnsigned writes it, joined with ", ".
void WriteParamMultipleUnsigned(TiXmlElement *root, const char *name, const std::vector<uint32_t> &values,
                                bool hexadecimal = false);
void WriteParamMultipleUnsigned(TiXmlElement *root, const char *name, const std::vector<uint16_t> &values,
                                bool hexadecimal = false);
void WriteParamMultipleUnsigned(TiXmlElement *root, const char *name, const std::vector<uint8_t> &values,
                                bool hexadecimal = false);
// The 36-character text form of the 16 bytes.
void WriteParamGUID(TiXmlElement *root, const char *name, const uint8_t *guid);
void WriteParamBoolean(TiXmlElement *root, const char *name, bool value);
void WriteParamFloat(TiXmlElement *root, const char *name, float value);
void WriteParamMultipleFloats(TiXmlElement *root, const char *name, const std::vector<float> &values);
void WriteParamBlob(TiXmlElement *root, const char *name, const uint8_t *data, uint64_t size);

// ---- Silent reading ----

// *ret, when given, receives the parameter element on success.
bool ReadParamString(const TiXmlElement *root, const char *name, std::string &value,
                     const TiXmlElement **ret = nullptr);
bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint32_t *value);
bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint64_t *value);
// Fail above 65535 and 255.
bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint16_t *value);
bool ReadParamUnsigned(const TiXmlElement *root, const char *name, uint8_t *value);
bool ReadParamSigned(const TiXmlElement *root, const char *name, int32_t *value);
bool ReadParamFloat(const TiXmlElement *root, const char *name, float *value);
bool ReadParamBoolean(const TiXmlElement *root, const char *name, bool *value);
// The text, trimmed, must be exactly the 36-character GUID form.
bool ReadParamGUID(const TiXmlElement *root, const char *name, uint8_t *guid);

// The names are tried in order, the last three only when given; the first
// that reads ends the search. The value is unchanged when all fail.
bool ReadParamUnsignedWithMultipleNames(const TiXmlElement *root, uint32_t *value, const char *name1,
                                        const char *name2, const char *name3 = nullptr,
                                        const char *name4 = nullptr, const char *name5 = nullptr);
bool ReadParamUnsignedWithMultipleNames(const TiXmlElement *root, uint16_t *value, const char *name1,
                                        const char *name2, const char *name3 = nullptr,
                                        const char *name4 = nullptr, const char *name5 = nullptr);
bool ReadParamFloatWithMultipleNames(const TiXmlElement *root, float *value, const char *name1,
                                     const char *name2, const char *name3 = nullptr,
                                     const char *name4 = nullptr, const char *name5 = nullptr);

// Comma lists: items trimmed, "NULL" made empty, blank items dropped. The
// list of texts is left alone on failure; the growable lists are emptied
// first; the array forms need exactly count items.
bool ReadParamMultipleStrings(const TiXmlElement *root, const char *name, std::vector<std::string> &values,
                              const TiXmlElement **ret = nullptr);
bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint8_t> &values);
bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint16_t> &values);
bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint32_t> &values);
bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint8_t *values, size_t count);
bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint16_t *values, size_t count);
bool ReadParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint32_t *values, size_t count);
bool ReadParamMultipleFloats(const TiXmlElement *root, const char *name, std::vector<float> &values);
bool ReadParamMultipleFloats(const TiXmlElement *root, const char *name, float *values, size_t count);

// Null when there is no such element, it holds no text or the text is not Base64.
uint8_t *ReadParamBlob(const TiXmlElement *root, const char *name, uint64_t *size);

// ---- Reading with a message on failure ----

bool GetParamString(const TiXmlElement *root, const char *name, std::string &value,
                    const TiXmlElement **ret = nullptr);
bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint32_t *value);
bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint64_t *value);
// A value above the width's limit gets its own message.
bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint16_t *value);
bool GetParamUnsigned(const TiXmlElement *root, const char *name, uint8_t *value);
bool GetParamSigned(const TiXmlElement *root, const char *name, int32_t *value);
bool GetParamFloat(const TiXmlElement *root, const char *name, float *value);
bool GetParamGUID(const TiXmlElement *root, const char *name, uint8_t *guid);
// The message names the first name.
bool GetParamUnsignedWithMultipleNames(const TiXmlElement *root, uint32_t *value, const char *name1,
                                       const char *name2, const char *name3 = nullptr,
                                       const char *name4 = nullptr, const char *name5 = nullptr);
bool GetParamUnsignedWithMultipleNames(const TiXmlElement *root, uint16_t *value, const char *name1,
                                       const char *name2, const char *name3 = nullptr,
                                       const char *name4 = nullptr, const char *name5 = nullptr);
bool GetParamFloatWithMultipleNames(const TiXmlElement *root, float *value, const char *name1,
                                    const char *name2, const char *name3 = nullptr,
                                    const char *name4 = nullptr, const char *name5 = nullptr);
bool GetParamMultipleStrings(const TiXmlElement *root, const char *name, std::vector<std::string> &values,
                             const TiXmlElement **ret = nullptr);
bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint8_t> &values);
bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint16_t> &values);
bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, std::vector<uint32_t> &values);
bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint8_t *values, size_t count);
bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint16_t *values, size_t count);
bool GetParamMultipleUnsigned(const TiXmlElement *root, const char *name, uint32_t *values, size_t count);
bool GetParamMultipleFloats(const TiXmlElement *root, const char *name, std::vector<float> &values);
bool GetParamMultipleFloats(const TiXmlElement *root, const char *name, float *values, size_t count);
uint8_t *GetParamBlob(const TiXmlElement *root, const char *name, uint64_t *size);

} // namespace Utils

#endif
