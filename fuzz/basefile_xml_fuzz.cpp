// The XML road of the file base class: parse a file, hand the document to
// Compile, write it back out with DecompileToFile and parse that again. A
// document that parsed once must parse again after the program wrote it.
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
    if (!second.SmartLoad("out.xml", true))
    {
        std::fprintf(stderr, "a written document does not parse again\n");
        std::abort();
    }
    return 0;
}
