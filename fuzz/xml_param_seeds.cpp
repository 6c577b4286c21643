// Seeds for the parameter-element readers: one object holding a parameter
// of every kind, as the writers lay it out.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "UtilsFile.h"
#include "UtilsXmlParam.h"

// Writes the single seed FOLDER/object.xml. It exits with 2 on wrong usage, 1 when the file cannot
// be written and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }

    const uint8_t guid[16] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    TiXmlDocument doc;
    TiXmlElement *o = new TiXmlElement("Object");
    doc.LinkEndChild(o);
    // A value holding characters that XML must escape.
    Utils::WriteParamString(o, "name", "a <b> & c");
    // An empty entry in the middle of the list.
    Utils::WriteParamMultipleStrings(o, "names", {"a", "", "b"});
    Utils::WriteParamUnsigned(o, "speed", 70000, true);
    Utils::WriteParamSigned(o, "offset", -5);
    Utils::WriteParamMultipleUnsigned(o, "bytes", std::vector<uint8_t>{1, 2, 3, 255});
    Utils::WriteParamMultipleUnsigned(o, "words", std::vector<uint16_t>{1, 65535});
    Utils::WriteParamGUID(o, "id", guid);
    Utils::WriteParamBoolean(o, "on", true);
    Utils::WriteParamFloat(o, "scale", 0.5f);
    Utils::WriteParamMultipleFloats(o, "pos", {1.0f, 2.5f, -3.0f});
    // The length is that of the literal without its terminating zero byte.
    Utils::WriteParamBlob(o, "blob", (const uint8_t *)"some bytes of a blob", 20);

    TiXmlPrinter printer;
    doc.Accept(&printer);
    std::string path = std::string(argv[1]) + "/object.xml";
    return Utils::WriteFileBool(path, printer.CStr(), printer.Size(), true, false) ? 0 : 1;
}
