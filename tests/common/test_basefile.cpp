// The file base class: file-level operations with their messages, the
// byte-order helpers and the offset and string-table helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "BaseFile.h"
#include "test_util.h"

using test::crlf;

namespace
{

// A format with a binary and an XML form whose results the test sets.
class TestFile : public BaseFile
{
public:
    // The value Load returns; load_calls counts the calls and loaded keeps the bytes of the last
    // one.
    bool load_result = true;
    int load_calls = 0;
    std::string loaded;

    bool save_fails = false;
    // The binary form that Save hands out. It holds a zero byte in the middle, so its length is 11
    // and not that of a C string.
    std::string bytes = std::string("binary\0form", 11);

    bool has_xml = true;
    std::string value = "hello";
    std::string cdata = "a\nb";

    // The value Compile returns; the fields below record how often it ran, the flag it got and
    // what it read.
    bool compile_result = true;
    int compile_calls = 0;
    bool compile_flag = false;
    std::string compiled_value, compiled_cdata;

    // Lets the tests switch the byte order that the offset and value helpers use.
    void set_big_endian(bool b) { big_endian = b; }

    bool Load(const uint8_t *buf, uint64_t size) override
    {
        load_calls++;
        loaded.assign((const char *)buf, (size_t)size);
        return load_result;
    }

    // The buffer comes from new[] and belongs to the caller. When save_fails is set, null is
    // returned and *psize is left as it was.
    uint8_t *Save(uint64_t *psize) override
    {
        if (save_fails)
            return nullptr;
        uint8_t *buf = new uint8_t[bytes.size() + 1];
        memcpy(buf, bytes.data(), bytes.size());
        *psize = bytes.size();
        return buf;
    }

    // Builds a declaration and a root with an attribute, a text child that needs escaping, an
    // empty child, a CDATA child and a comment, so the printer's whole layout shows in the written
    // file.
    TiXmlDocument *Decompile() const override
    {
        if (!has_xml)
            return nullptr;
        TiXmlDocument *doc = new TiXmlDocument();
        doc->LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
        TiXmlElement *root = new TiXmlElement("Test");
        root->SetAttribute("value", value);
        doc->LinkEndChild(root);
        TiXmlElement *item = new TiXmlElement("Item");
        item->LinkEndChild(new TiXmlText("x&y"));
        root->LinkEndChild(item);
        root->LinkEndChild(new TiXmlElement("Empty"));
        TiXmlElement *data = new TiXmlElement("Data");
        TiXmlText *text = new TiXmlText(cdata);
        text->SetCDATA(true);
        data->LinkEndChild(text);
        root->LinkEndChild(data);
        root->LinkEndChild(new TiXmlComment(" note "));
        return doc;
    }

    // Walks the document through a handle, as the format classes do.
    bool Compile(TiXmlDocument *doc, bool flag) override
    {
        compile_calls++;
        compile_flag = flag;
        // The handle yields null for a document with no element; then nothing is recorded, but
        // compile_result is still returned.
        const TiXmlElement *root = TiXmlHandle(doc).FirstChildElement().ToElement();
        if (root)
        {
            const char *v = root->Attribute("value");
            compiled_value = v ? v : "";
            const TiXmlElement *data = root->FirstChildElement("Data");
            // GetText gives null for an element with no text, which is stored as an empty string.
            compiled_cdata = data && data->GetText() ? data->GetText() : "";
        }
        return compile_result;
    }
};

// Keeps what the compile step saw: two attributes of the root, the text of
// its "Item" child, the CDATA text of its "Data" child and its first comment.
class SeenFile : public BaseFile
{
public:
    std::string value, other, item, cdata, comment;

    // Fails only when there is no root element. The Attribute overload that takes a std::string
    // returns a pointer to the value, or null when the attribute is absent.
    bool Compile(TiXmlDocument *doc, bool) override
    {
        const TiXmlElement *root = doc->RootElement();
        if (!root)
            return false;
        const std::string *v = root->Attribute(std::string("value"));
        const std::string *o = root->Attribute(std::string("other"));
        value = v ? *v : "";
        other = o ? *o : "";
        const TiXmlElement *e = root->FirstChildElement("Item");
        item = e && e->GetText() ? e->GetText() : "";
        e = root->FirstChildElement("Data");
        cdata = e && e->GetText() ? e->GetText() : "";
        // Walks all child nodes, not just elements, and keeps the value of the first comment.
        for (const TiXmlNode *n = root->FirstChild(); n; n = n->NextSibling())
        {
            if (n->ToComment())
            {
                comment = n->Value();
                break;
            }
        }
        return true;
    }
};

// A class that overrides nothing: every default reports failure.
class BareFile : public BaseFile
{
};

// Captures standard error around one operation.
template <typename F>
std::string stderr_of(F f)
{
    // gtest's internal capture returns everything written to standard error while f ran.
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// Counts matches, overlapping ones included, because each search restarts one character after the
// last match: "aa" occurs twice in "aaa". Used to check that a message was printed exactly once.
size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

// A fixture whose dir member gives paths inside a temporary folder.
class BaseFileTest : public test::InTempDir
{
};

} // namespace

// With nothing overridden, every virtual reports failure.
TEST_F(BaseFileTest, DefaultsReportFailure)
{
    BareFile f;
    uint8_t byte = 0;
    uint64_t size = 99;
    EXPECT_FALSE(f.Load(&byte, 1));
    EXPECT_EQ(f.Save(&size), nullptr);
    EXPECT_EQ(f.Decompile(), nullptr);
    TiXmlDocument doc;
    EXPECT_FALSE(f.Compile(&doc, false));

    std::string path = dir.file("out.bin");
    // Save returns null here, so SaveToFile fails without a message and no file appears.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.SaveToFile(path)); }), "");
    EXPECT_FALSE(test::exists(path));
}

TEST_F(BaseFileTest, LoadFromFileHandsTheWholeFileToLoad)
{
    std::string path = dir.file("in.bin");
    // The content includes a zero byte and a byte above 0x7F; Load must get all four bytes
    // unchanged.
    test::write_file(path, std::string("a\0b\xFF", 4));

    TestFile f;
    EXPECT_TRUE(f.LoadFromFile(path));
    EXPECT_EQ(f.loaded, std::string("a\0b\xFF", 4));

    f.load_result = false;
    EXPECT_FALSE(f.LoadFromFile(path));
    // The failing Load still ran, and its result is what LoadFromFile returns.
    EXPECT_EQ(f.load_calls, 2);

    // An empty file still reaches Load, with a size of zero.
    test::write_file(path, "");
    f.load_result = true;
    EXPECT_TRUE(f.LoadFromFile(path));
    EXPECT_EQ(f.loaded, "");
}

TEST_F(BaseFileTest, LoadFromFileOfAMissingFile)
{
    TestFile f;
    std::string path = dir.file("missing.bin");
    std::string err = stderr_of([&] { EXPECT_FALSE(f.LoadFromFile(path, true)); });
    // The message appears exactly once, and Load is never called for a file that cannot be opened.
    EXPECT_EQ(count_of(err, "Cannot open file \"" + path + "\" for reading.\n"), 1u) << err;
    EXPECT_EQ(f.load_calls, 0);

    // A false second argument keeps the failure silent.
    err = stderr_of([&] { EXPECT_FALSE(f.LoadFromFile(path, false)); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(f.load_calls, 0);
}

TEST_F(BaseFileTest, SaveToFile)
{
    TestFile f;
    std::string path = dir.file("out.bin");
    EXPECT_TRUE(f.SaveToFile(path));
    EXPECT_EQ(test::read_file(path), f.bytes);

    // Missing parent folders: a failure unless build_path creates them.
    std::string deep = dir.file("a/b/out.bin");
    // With messages on and no folder building, the failure message names the path.
    std::string err = stderr_of([&] { EXPECT_FALSE(f.SaveToFile(deep, true, false)); });
    EXPECT_NE(err.find(deep), std::string::npos) << err;
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.SaveToFile(deep, false, false)); }), "");
    // A true third argument builds the missing folders first, and the save then succeeds.
    EXPECT_TRUE(f.SaveToFile(deep, true, true));
    EXPECT_EQ(test::read_file(deep), f.bytes);

    f.save_fails = true;
    std::string none = dir.file("none.bin");
    // A null from Save fails without a message and leaves no file behind.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.SaveToFile(none)); }), "");
    EXPECT_FALSE(test::exists(none));
}

TEST_F(BaseFileTest, SaveToAFullDeviceFails)
{
    // Writing to /dev/full always fails for lack of space, so this checks that a failed write
    // reaches the result; systems without it skip the test.
    if (!test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TestFile f;
    EXPECT_FALSE(f.SaveToFile("/dev/full", false));
}

TEST_F(BaseFileTest, DecompileToFileWritesTheTinyXmlLayoutWithCrLf)
{
    TestFile f;
    std::string path = dir.file("out.xml");
    // Success prints nothing.
    EXPECT_EQ(stderr_of([&] { EXPECT_TRUE(f.DecompileToFile(path)); }), "");
    std::string written = test::read_file(path);

    // The printer's own text, as it writes it to a file, with LF widened.
    TiXmlDocument *doc = f.Decompile();
    std::string lf_path = dir.file("lf.xml");
    ASSERT_TRUE(doc->SaveFile(lf_path));
    delete doc;
    EXPECT_EQ(written, crlf(test::read_file(lf_path)));

    const std::string start = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                              "<Test value=\"hello\">\r\n"
                              "    <Item>x&amp;y</Item>\r\n"
                              "    <Empty />\r\n";
    // The four-space indent, the space before the closing of the declaration and of empty
    // elements, and the escaped ampersand are all the printer's layout.
    EXPECT_EQ(written.substr(0, start.size()), start);
    // The newline inside CDATA is widened too.
    EXPECT_NE(written.find("<![CDATA[a\r\nb]]>"), std::string::npos) << written;
    // Every LF must follow a CR, so no bare LF is left anywhere in the file.
    for (size_t i = 0; i < written.size(); i++)
    {
        if (written[i] == '\n')
        {
            ASSERT_TRUE(i > 0 && written[i - 1] == '\r') << i;
        }
    }

    // A longer file in its place is replaced entirely.
    test::write_file(path, std::string(5000, 'z'));
    // The result must equal the earlier output exactly, so none of the 5000 old bytes may remain
    // past the new end.
    EXPECT_TRUE(f.DecompileToFile(path));
    EXPECT_EQ(test::read_file(path), written);
}

TEST_F(BaseFileTest, DecompileToFileFailures)
{
    TestFile f;
    f.has_xml = false;
    std::string path = dir.file("out.xml");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(path)); }),
              "Decompilation of file \"" + path + "\" failed.\n");
    EXPECT_FALSE(test::exists(path));
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(path, false)); }), "");

    f.has_xml = true;
    std::string deep = dir.file("sub/dir/out.xml");
    // Without path building, a missing folder gives the create/write message.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(deep, true, false)); }),
              "Cannot create/write file \"" + deep + "\"\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(deep, false, false)); }), "");
    EXPECT_TRUE(f.DecompileToFile(deep, true, true));
    EXPECT_TRUE(test::exists(deep));

    // A plain file named blocker sits where a folder is needed, so building the path fails with a
    // message of its own.
    test::write_file(dir.file("blocker"), "x");
    std::string blocked = dir.file("blocker/x/out.xml");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(blocked, true, true)); }),
              "Cannot create path for file \"" + blocked + "\"\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(blocked, false, true)); }), "");

    // A folder in the way of the file.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile(dir.file("sub"))); }),
              "Cannot create/write file \"" + dir.file("sub") + "\"\n");
}

TEST_F(BaseFileTest, DecompileToAFullDeviceFails)
{
    if (!test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TestFile f;
    // A failed write gives the same message as failing to open.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.DecompileToFile("/dev/full")); }),
              "Cannot create/write file \"/dev/full\"\n");
}

TEST_F(BaseFileTest, CompileFromFileReadsWhatDecompileWrote)
{
    TestFile out;
    // The value mixes raw high bytes with characters that XML must escape, and the CDATA ends in a
    // newline. The round trip must undo the escaping and give back LF line ends.
    out.value = "\x82\xA0 <&> \"q\"";
    out.cdata = "line 1\nline 2\n";
    std::string path = dir.file("round.xml");
    ASSERT_TRUE(out.DecompileToFile(path));

    TestFile in;
    // The third argument reaches Compile as its flag.
    EXPECT_EQ(stderr_of([&] { EXPECT_TRUE(in.CompileFromFile(path, true, true)); }), "");
    EXPECT_EQ(in.compile_calls, 1);
    EXPECT_TRUE(in.compile_flag);
    EXPECT_EQ(in.compiled_value, out.value);
    EXPECT_EQ(in.compiled_cdata, out.cdata);

    EXPECT_TRUE(in.CompileFromFile(path, true, false));
    EXPECT_FALSE(in.compile_flag);
}

TEST_F(BaseFileTest, CompileFromFileFailures)
{
    TestFile f;
    std::string missing = dir.file("missing.xml");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(missing)); }),
              "Cannot open file \"" + missing + "\"\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(missing, false)); }), "");
    // A folder passed as the file fails to open with the same message.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(dir.path())); }),
              "Cannot open file \"" + dir.path() + "\"\n");

    std::string bad = dir.file("bad.xml");
    // The end tag that does not match is on the third line, which the message gives as Row=3,
    // col=1.
    test::write_file(bad, "<a>\r\n<b>\r\n</a>\r\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(bad)); }),
              "Error parsing file \"" + bad +
                  "\". This is what tinyxml has to say: Error reading end tag.. Row=3, col=1.\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(bad, false)); }), "");

    std::string empty = dir.file("empty.xml");
    test::write_file(empty, "");
    std::string err = stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(empty)); });
    // An empty file is a parse error, and only the start of its message is fixed; Compile is
    // reached by none of the failing reads above.
    EXPECT_EQ(err.rfind("Error parsing file \"" + empty + "\". This is what tinyxml has to say: ", 0), 0u) << err;
    EXPECT_EQ(f.compile_calls, 0);

    std::string good = dir.file("good.xml");
    test::write_file(good, "<Test value=\"v\"/>");
    // The file parses, so Compile runs, and its false result gives the compilation message.
    f.compile_result = false;
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(good)); }),
              "Compilation of file \"" + good + "\" failed.\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(good, false)); }), "");
    // Both calls ran Compile, which read the attribute before failing.
    EXPECT_EQ(f.compile_calls, 2);
    EXPECT_EQ(f.compiled_value, "v");

    BareFile bare;
    // The default Compile of a class that does not override it fails the same way.
    EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(bare.CompileFromFile(good)); }),
              "Compilation of file \"" + good + "\" failed.\n");
}

// Decimal and hex references, with leading zeros or hex digits in either case, decode to the UTF-8
// bytes of their character, while the raw bytes around them pass through.
TEST_F(BaseFileTest, CharacterReferencesGiveTheUtf8BytesOfTheirCharacter)
{
    struct Case
    {
        const char *in;     // as written in the file
        std::string out;    // the bytes the value holds
    } cases[] = {
        {"&#x3042;", "\xE3\x81\x82"},
        {"&#12354;", "\xE3\x81\x82"},
        {"&#233;", "\xC3\xA9"},
        {"&#xe9;", "\xC3\xA9"},
        {"&#xE9;", "\xC3\xA9"},
        {"&#x80;", "\xC2\x80"},
        {"&#xFFFF;", "\xEF\xBF\xBF"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#x00000003042;", "\xE3\x81\x82"},
        // Below 0x80 a reference gives its byte, as it always did.
        {"&#65;", "A"},
        {"&#x7F;", "\x7F"},
        {"&#x0041;", "A"},
        // Next to raw Shift-JIS bytes, which stay as they are, up to the closing quote.
        {"\x82\xA0&#x3042;\x83\x5C", "\x82\xA0\xE3\x81\x82\x83\x5C"},
        {"&#x3042;\x95\x5C", "\xE3\x81\x82\x95\x5C"},
        {"\x81\x5C&#233;\x82\xA0", "\x81\x5C\xC3\xA9\x82\xA0"},
        // Next to other references and to text that would complete one.
        {"a&amp;&#x3042;&lt;&#x3044;", "a&\xE3\x81\x82<\xE3\x81\x84"},
        {"&#x3042;amp;", "\xE3\x81\x82" "amp;"},
        {"&#x3042;#x41;", "\xE3\x81\x82#x41;"},
    };
    const std::string path = dir.file("refs.xml");
    for (const Case &c : cases)
    {
        // Each reference is written in a double-quoted attribute, a single-quoted attribute and
        // element text, and all three must give the same bytes.
        test::write_file(path, std::string("<Test value=\"") + c.in + "\" other='" + c.in + "'>\r\n<Item>" + c.in +
                                   "</Item>\r\n</Test>\r\n");
        SeenFile f;
        // Every case must compile without a message.
        EXPECT_EQ(stderr_of([&] { EXPECT_TRUE(f.CompileFromFile(path)) << c.in; }), "") << c.in;
        EXPECT_EQ(f.value, c.out) << c.in;
        EXPECT_EQ(f.other, c.out) << c.in;
        EXPECT_EQ(f.item, c.out) << c.in;
    }
}

TEST_F(BaseFileTest, CharacterReferencesOutsideValuesAndTextStayAsWritten)
{
    // An unquoted attribute value, CDATA and comments are not decoded.
    const std::string path = dir.file("raw.xml");
    test::write_file(path, "<Test value=&#x3042; other=\"&#x3042;\">\r\n<Data><![CDATA[&#x3042;&#233;]]></Data>\r\n"
                           "<!--&#x3042;-->\r\n</Test>\r\n");
    SeenFile f;
    ASSERT_TRUE(f.CompileFromFile(path));
    // The unquoted value keeps its raw text while the quoted one beside it is decoded; CDATA and
    // the comment are also left as written.
    EXPECT_EQ(f.value, "&#x3042;");
    EXPECT_EQ(f.other, "\xE3\x81\x82");
    EXPECT_EQ(f.cdata, "&#x3042;&#233;");
    EXPECT_EQ(f.comment, "&#x3042;");
}

TEST_F(BaseFileTest, ReferencesToNoCharacterAreRefusedLikeMalformedOnes)
{
    const std::string path = dir.file("bad.xml");
    // Writes the text, compiles it expecting failure and returns what was printed, so two inputs
    // can be compared by their messages alone.
    auto compile_error = [&](const std::string &text) {
        test::write_file(path, text);
        SeenFile f;
        return stderr_of([&] { EXPECT_FALSE(f.CompileFromFile(path)) << text; });
    };
    const std::string parse_error = "Error parsing file \"" + path + "\". This is what tinyxml has to say: ";

    // Upper-case X is refused by the parser, as ever; surrogates and values
    // above 0x10FFFF are no characters and are refused the same way.
    for (const char *ref : {"&#X41;", "&#xD800;", "&#xDFFF;", "&#55296;", "&#x110000;", "&#1114112;",
                            "&#x100000041;", "&#99999999999999999999999;"})
    {
        // In an attribute, every refused reference gives the same element error at the same place.
        EXPECT_EQ(compile_error(std::string("<Test value=\"") + ref + "\"/>"),
                  parse_error + "Error parsing Element.. Row=1, col=7.\n")
            << ref;
        // In text, with what the parser says of a malformed reference of the same length.
        const std::string malformed = "&#" + std::string(strlen(ref) - 3, 'Z') + ";";
        // In text, a refused reference must give exactly the message, row and column included, of
        // a malformed reference of equal length: "&#X41;" has 6 characters and is compared with
        // "&#ZZZ;".
        EXPECT_EQ(compile_error(std::string("<Test>\r\n<Item>") + ref + "</Item></Test>"),
                  compile_error("<Test>\r\n<Item>" + malformed + "</Item></Test>"))
            << ref;
    }

    // Decoded references keep the place of every later error on their line.
    for (const char *ref : {"&#x3042;", "&#x1F600;", "&#233;"})
    {
        // same_length has the reference's length: "&#x3042;" has 8 characters and becomes
        // "&#00065;", which decodes to one byte. The column of the later error therefore must not
        // depend on how many bytes the decoding gave.
        const std::string same_length = "&#" + std::string(strlen(ref) - 5, '0') + "65;";
        EXPECT_EQ(compile_error(std::string("<Test value=\"") + ref + "\" x>"),
                  compile_error("<Test value=\"" + same_length + "\" x>"))
            << ref;
    }
}

TEST_F(BaseFileTest, SmartLoadAndSaveDispatchOnTheXmlSuffix)
{
    TestFile f;
    // The suffix test ignores case, so ".XML" selects the XML form.
    std::string xml = dir.file("a.gop.XML");
    std::string bin = dir.file("a.gop");
    EXPECT_TRUE(f.SmartSave(xml));
    EXPECT_TRUE(f.SmartSave(bin));
    // The XML file begins with its declaration.
    EXPECT_EQ(test::read_file(xml).rfind("<?xml", 0), 0u);
    EXPECT_EQ(test::read_file(bin), f.bytes);

    TestFile g;
    // Loading the XML form compiles it with the given flag and never calls Load.
    EXPECT_TRUE(g.SmartLoad(xml, true, true));
    EXPECT_EQ(g.compile_calls, 1);
    EXPECT_TRUE(g.compile_flag);
    EXPECT_EQ(g.load_calls, 0);
    // The binary form goes to Load, and Compile is not called again.
    EXPECT_TRUE(g.SmartLoad(bin));
    EXPECT_EQ(g.load_calls, 1);
    EXPECT_EQ(g.loaded, f.bytes);
    EXPECT_EQ(g.compile_calls, 1);

    // "xml" without the dot is the binary form.
    std::string plain = dir.file("axml");
    EXPECT_TRUE(f.SmartSave(plain));
    EXPECT_EQ(test::read_file(plain), f.bytes);
}

TEST(BaseFileHelpers, ByteOrder)
{
    TestFile f;
    // In the default byte order the helpers return their input unchanged.
    EXPECT_EQ(f.val16(0x1234), 0x1234);
    EXPECT_EQ(f.val32(0x12345678u), 0x12345678u);
    EXPECT_EQ(f.val64(0x0102030405060708ull), 0x0102030405060708ull);
    EXPECT_EQ(f.val_float(1.5f), 1.5f);
    uint8_t le[4];
    f.copy_float(le, 1.0f);
    // copy_float writes the float's bytes in file order, which by default puts the low byte first.
    EXPECT_EQ(std::vector<uint8_t>(le, le + 4), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));

    f.set_big_endian(true);
    // With big_endian set, every helper reverses the bytes, so 0x1234 becomes 0x3412.
    EXPECT_EQ(f.val16(0x1234), 0x3412);
    EXPECT_EQ(f.val32(0x12345678u), 0x78563412u);
    EXPECT_EQ(f.val64(0x0102030405060708ull), 0x0807060504030201ull);
    // val_float returns the swapped bits as a float, so the check reads them back through memcpy.
    float swapped = f.val_float(1.0f);
    uint32_t bits;
    memcpy(&bits, &swapped, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
    f.copy_float(le, 1.0f);
    EXPECT_EQ(std::vector<uint8_t>(le, le + 4), (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00}));
}

TEST(BaseFileHelpers, OffsetsAndTables)
{
    TestFile f;
    uint8_t image[64] = {};
    // A plain offset is added to the base.
    EXPECT_EQ(f.GetOffsetPtr(image, 10), image + 10);
    const uint32_t table[] = {0, 8, 16};
    // With a table, the entry at the given index is the offset: entry 2 holds 16.
    EXPECT_EQ(f.GetOffsetPtr(image, table, 2), image + 16);

    uint32_t offsets[] = {1, 0xFFFFFFFF, 100};
    // ModTable adds the delta to the first count entries and wraps in 32 bits: 0xFFFFFFFF plus 2
    // becomes 1.
    f.ModTable(offsets, 3, 2);
    EXPECT_EQ(offsets[0], 3u);
    EXPECT_EQ(offsets[1], 1u);
    EXPECT_EQ(offsets[2], 102u);
    // A negative delta subtracts, again wrapping: 3 - 4 gives 0xFFFFFFFF and 1 - 4 gives
    // 0xFFFFFFFD, while the third entry lies beyond the count of 2 and keeps 102.
    f.ModTable(offsets, 2, -4);
    EXPECT_EQ(offsets[0], 0xFFFFFFFFu);
    EXPECT_EQ(offsets[1], 0xFFFFFFFDu);
    EXPECT_EQ(offsets[2], 102u);

    struct
    {
        std::vector<uint32_t> values;
        uint32_t idx;
    } cases[] = {
        {{3, 7, 7, 1}, 1},
        {{0, 0}, 0xFFFFFFFF},
        {{}, 0xFFFFFFFF},
        {{5}, 0},
        {{1, 0x80000000, 0x7FFFFFFF}, 1},
        {{0, 0, 2}, 2},
    };
    // The expected index is that of the first largest value, compared unsigned, or 0xFFFFFFFF for
    // an empty list or a list of only zeros.
    for (const auto &c : cases)
        EXPECT_EQ(f.GetHighestValueIdx(c.values.data(), (uint32_t)c.values.size()), c.idx);

    // Offsets stored in the other byte order.
    f.set_big_endian(true);
    // Stored offsets are swapped before use, so 0x0A000000 reads as 10.
    EXPECT_EQ(f.GetOffsetPtr(image, 0x0A000000), image + 10);
    // A true third argument takes the offset in native order as it stands.
    EXPECT_EQ(f.GetOffsetPtr(image, 10, true), image + 10);
    const uint32_t be_table[] = {0x10000000, 0x01000000};
    // Table entries are swapped too, so entry 0 reads as 16.
    EXPECT_EQ(f.GetOffsetPtr(image, be_table, 0), image + 16);
    const uint32_t be_values[] = {0x00000002, 0x01000000};  // 0x02000000 and 1
    // Swapped, the values are 0x02000000 and 1, so index 0 is highest; with true they are compared
    // as stored and index 1 wins.
    EXPECT_EQ(f.GetHighestValueIdx(be_values, 2), 0u);
    EXPECT_EQ(f.GetHighestValueIdx(be_values, 2, true), 1u);
    uint32_t be_offsets[] = {0xFF000000};  // 255
    // The entry is read swapped, increased and written back swapped: 255 + 1 = 256.
    f.ModTable(be_offsets, 1, 1);
    EXPECT_EQ(be_offsets[0], 0x00010000u); // 256
}

TEST(BaseFileHelpers, Strings)
{
    TestFile f;
    // The table holds four entries: "ab" at 0, "c" at 3, "de" at 5 and an empty one at 8, with the
    // trailing "z" beyond them. The third argument of FindString is how many entries to search, so
    // "de" is not found among the first two.
    const char list[] = "ab\0c\0de\0\0z";
    EXPECT_EQ(f.FindString(list, "ab", 3), list);
    EXPECT_EQ(f.FindString(list, "c", 3), list + 3);
    EXPECT_EQ(f.FindString(list, "de", 3), list + 5);
    EXPECT_EQ(f.FindString(list, "de", 2), nullptr);
    EXPECT_EQ(f.FindString(list, "x", 3), nullptr);
    EXPECT_EQ(f.FindString(list, "", 3), nullptr);
    EXPECT_EQ(f.FindString(list, "", 4), list + 8);
    EXPECT_EQ(f.FindString(list, "ab", 0), nullptr);

    uint8_t image[32] = {};
    memcpy(image + 4, "name", 5);
    // GetString reads the zero-terminated string at the offset; a null base gives an empty string.
    EXPECT_EQ(f.GetString(image, 4), "name");
    EXPECT_EQ(f.GetString(nullptr, 0), "");
    EXPECT_EQ(f.GetString(image, 8), "");

    // UTF-16 text at an odd place: "A", U+3042.
    const uint8_t u16[] = {0x41, 0x00, 0x42, 0x30, 0x00, 0x00};
    // Placed at an odd offset, so the reader cannot count on 2-byte alignment.
    memcpy(image + 11, u16, sizeof(u16));
    EXPECT_EQ(f.GetString16(image, 11), u"A\u3042");
    EXPECT_EQ(f.GetString16(nullptr, 0), u"");
    // The UTF-8 form converts the same text, and the non-ASCII character becomes three bytes.
    EXPECT_EQ(f.GetString16AsUtf8(image, 11), "A\xE3\x81\x82");
    EXPECT_EQ(f.GetString16AsUtf8(nullptr, 0), "");

    std::vector<std::string> names = {"ab", "c", "de"};
    // Offsets count each name plus its terminating zero: "ab" takes bytes 0 to 2, so "c" starts at
    // 3 and "de" at 5.
    EXPECT_EQ(f.GetStringOffset(0, names, "ab"), 0u);
    EXPECT_EQ(f.GetStringOffset(0, names, "c"), 3u);
    EXPECT_EQ(f.GetStringOffset(0, names, "de"), 5u);
    EXPECT_EQ(f.GetStringOffset(0, names, "x"), 0xFFFFFFFFu);
    // Only whole names match, so the prefix "d" is not found and gives 0xFFFFFFFF.
    EXPECT_EQ(f.GetStringOffset(0, names, "d"), 0xFFFFFFFFu);
    EXPECT_EQ(f.GetStringOffset(0, names, ""), 0u);
    // The first argument is added to the offset found.
    EXPECT_EQ(f.GetStringOffset(100, names, "c"), 103u);
    EXPECT_EQ(f.GetStringOffset(100, names, ""), 0u);
    EXPECT_EQ(f.GetStringOffset(0, {}, "ab"), 0xFFFFFFFFu);

    char buf[16];
    memset(buf, 'X', sizeof(buf));
    // Each name is written with its zero byte. The returned pointer is just past the last one, buf
    // + 5, and the byte there is not touched.
    EXPECT_EQ(f.WriteStringList(buf, {"ab", "c"}), buf + 5);
    EXPECT_EQ(std::string(buf, 6), std::string("ab\0c\0X", 6));
    // An empty list writes nothing and returns the start.
    EXPECT_EQ(f.WriteStringList(buf, {}), buf);
    EXPECT_EQ(buf[0], 'a');

    // The written list is the one that GetStringOffset counts and FindString searches.
    char packed[16];
    // Ties the three helpers together: for each name, the offset GetStringOffset computes is where
    // FindString finds it in the list WriteStringList wrote.
    f.WriteStringList(packed, names);
    for (const std::string &n : names)
        EXPECT_EQ(f.FindString(packed, n.c_str(), 3), packed + f.GetStringOffset(0, names, n));
}
