// The parameter-element readers: parse any text as XML and read every
// child element of every top-level element with every reader and twin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "UtilsXmlParam.h"
#include "fuzz_scratch.h"

namespace
{

// Each name is read by every reader; a bound keeps long inputs fast.
const size_t MAX_NAMES = 32;

// Runs every reader and overload on one name under element o. Results are ignored, so only the
// parsing is exercised; the fixed arrays are passed with counts that match their sizes.
void read_all(const TiXmlElement *o, const char *name)
{
    std::string s;
    const TiXmlElement *ret = nullptr;
    uint64_t u64, size;
    uint32_t u32, a32[3];
    uint16_t u16, a16[2];
    uint8_t u8, a8[4], guid[16];
    int32_t i32;
    float f, af[3];
    bool b;
    std::vector<std::string> strings;
    std::vector<uint32_t> l32;
    std::vector<uint16_t> l16;
    std::vector<uint8_t> l8;
    std::vector<float> lf;

    Utils::GetParamString(o, name, s, &ret);
    Utils::GetParamUnsigned(o, name, &u64);
    Utils::GetParamUnsigned(o, name, &u32);
    Utils::GetParamUnsigned(o, name, &u16);
    Utils::GetParamUnsigned(o, name, &u8);
    Utils::GetParamSigned(o, name, &i32);
    Utils::GetParamFloat(o, name, &f);
    Utils::ReadParamBoolean(o, name, &b);
    Utils::GetParamGUID(o, name, guid);
    Utils::GetParamUnsignedWithMultipleNames(o, &u32, name, "value", name);
    Utils::GetParamUnsignedWithMultipleNames(o, &u16, "x", name);
    Utils::GetParamFloatWithMultipleNames(o, &f, "x", "y", nullptr, name);
    Utils::GetParamMultipleStrings(o, name, strings, &ret);
    Utils::GetParamMultipleUnsigned(o, name, l32);
    Utils::GetParamMultipleUnsigned(o, name, l16);
    Utils::GetParamMultipleUnsigned(o, name, l8);
    Utils::GetParamMultipleUnsigned(o, name, a32, 3);
    Utils::GetParamMultipleUnsigned(o, name, a16, 2);
    Utils::GetParamMultipleUnsigned(o, name, a8, 4);
    Utils::GetParamMultipleFloats(o, name, lf);
    Utils::GetParamMultipleFloats(o, name, af, 3);
    // The blob reader returns a buffer that the caller frees with delete[]; deleting a null result
    // does nothing.
    delete[] Utils::GetParamBlob(o, name, &size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();

    std::string text((const char *)data, size);
    TiXmlDocument doc;
    // Parse takes a C string, so the parser sees the input only up to its first zero byte.
    doc.Parse(text.c_str());
    // Text the parser refuses never reaches the readers.
    if (doc.Error())
        return 0;

    // The count runs across all top-level elements, so each input makes at most MAX_NAMES calls to
    // read_all, however many elements it holds.
    size_t names = 0;
    for (const TiXmlElement *o = doc.FirstChildElement(); o; o = o->NextSiblingElement())
    {
        for (const TiXmlElement *p = o->FirstChildElement(); p; p = p->NextSiblingElement())
        {
            if (++names > MAX_NAMES)
                return 0;
            // The child's own tag name is looked up in its parent, so every read finds at least
            // that element.
            read_all(o, p->Value());
        }
    }
    return 0;
}
