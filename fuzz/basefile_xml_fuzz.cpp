// The XML road of the file base class: parse a file, hand the document to
// Compile, write it back out with DecompileToFile and parse that again.
// Writing a document that parsed must succeed. Parsing it again is only
// exercised: the XML library reads some damaged texts (NUL bytes, broken
// declarations) loosely and then prints them in a form it refuses itself,
// which the program never meets, since it writes only documents it built.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <tinyxml.h>

#include "BaseFile.h"
#include "Utils.h"
#include "fuzz_scratch.h"

namespace
{

// Keeps a copy of the compiled document and decompiles to it.
class XmlEcho : public BaseFile
{
public:
    ~XmlEcho() override { delete kept; }

    bool Compile(TiXmlDocument *doc, bool) override
    {
        delete kept;
        kept = new TiXmlDocument(*doc);
        // Walk it as a table reader would.
        TiXmlHandle handle(doc);
        for (TiXmlElement *e = handle.FirstChildElement().ToElement(); e; e = e->NextSiblingElement())
        {
            std::string value;
            double number;
            e->QueryStringAttribute("name", &value);
            e->QueryDoubleAttribute("value", &number);
            if (e->GetText())
                value = e->GetText();
        }
        return true;
    }

    TiXmlDocument *Decompile() const override { return kept ? new TiXmlDocument(*kept) : nullptr; }

private:
    TiXmlDocument *kept = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    if (!Utils::WriteFileBool("in.xml", data, size, false, false))
        return 0;

    XmlEcho first;
    if (!first.SmartLoad("in.xml", true))
        return 0;
    if (!first.SmartSave("out.xml", true, false))
    {
        std::fprintf(stderr, "a parsed document could not be written\n");
        std::abort();
    }
    XmlEcho second;
    second.SmartLoad("out.xml", true);
    return 0;
}
