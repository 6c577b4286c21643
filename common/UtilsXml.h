// Typed access to TinyXML documents: finding a top-level element, counting
// child elements, appending a comment, and reading attributes as text, as
// integers of a fixed width (with a range test), as floats, as booleans and
// as lists. Names are compared byte for byte, case-sensitive.
//
// The readers print nothing: a false result is the only report, and the
// caller words the message. After a failed single-value read the caller's
// variable is unchanged; after a failed read into a growable list the list
// holds the values converted before the failing item; after a failed array
// read the array is unchanged.
//
// Numeric texts follow the number rules of UtilsText: a text that holds no
// number reads as 0 and the read succeeds (the 16- and 8-bit readers then
// test the range of the 32-bit value). Float texts are read by the float
// reading of UtilsText, and also as "inf" or "nan" in any letter case after
// an optional sign (the texts FloatToString writes for them); a NaN reads as
// the quiet NaN of its sign.
#ifndef UTILS_XML_H
#define UTILS_XML_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;
class TiXmlHandle;

namespace Utils
{

// The first child element of the handle's node with this name, or null.
// Only direct children are looked at.
TiXmlElement *FindRoot(const TiXmlHandle &handle, const std::string &name);
// Number of the parent's child elements with this name; *first, when given,
// receives the first of them and is left alone when there is none.
size_t GetElemCount(const TiXmlElement *parent, const char *name, const TiXmlElement **first = nullptr);
// Appends a comment holding the text as the parent's last child (the parent owns it).
void WriteComment(TiXmlElement *parent, const std::string &comment);

bool ReadAttrString(const TiXmlElement *elem, const char *name, std::string &value);
bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint64_t *value);
bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint32_t *value);
bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint16_t *value);
bool ReadAttrUnsigned(const TiXmlElement *elem, const char *name, uint8_t *value);
bool ReadAttrSigned(const TiXmlElement *elem, const char *name, int32_t *value);
bool ReadAttrSigned(const TiXmlElement *elem, const char *name, int16_t *value);
bool ReadAttrSigned(const TiXmlElement *elem, const char *name, int8_t *value);
// Fails for a text that does not start with a number.
bool ReadAttrFloat(const TiXmlElement *elem, const char *name, float *value);
// "true"/"false" in any letter case, else a non-zero unsigned number is true.
bool ReadAttrBoolean(const TiXmlElement *elem, const char *name, bool *value);

// The attribute split at the separator, every item trimmed at both ends and
// "NULL" made empty; skip_empty drops blank items. A missing attribute
// leaves the list as it was.
bool ReadAttrMultipleStrings(const TiXmlElement *elem, const char *name, std::vector<std::string> &list,
                             char separator = ',', bool skip_empty = true);

// Comma lists with blank items dropped. The array forms need exactly count items.
bool ReadAttrMultipleUnsigned(const TiXmlElement *elem, const char *name, std::vector<uint8_t> &list);
bool ReadAttrMultipleUnsigned(const TiXmlElement *elem, const char *name, uint8_t *array, size_t count);
bool ReadAttrMultipleSigned(const TiXmlElement *elem, const char *name, std::vector<int32_t> &list);
bool ReadAttrMultipleSigned(const TiXmlElement *elem, const char *name, int32_t *array, size_t count);
bool ReadAttrMultipleFloats(const TiXmlElement *elem, const char *name, std::vector<float> &list);
bool ReadAttrMultipleFloats(const TiXmlElement *elem, const char *name, float *array, size_t count);

} // namespace Utils

#endif
