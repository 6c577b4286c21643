// Script assembler: disassembled scripts assemble back to their bytes, every
// error of a bad text with its line, locals, strings ending in a backslash
// byte, and the pieces of the string-line syntax.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AsbFile.h"
#include "asb_builder.h"
#include "asb_images.h"
#include "test_util.h"

using test::AsbBuilder;
using test::AsbCode;

namespace
{

const std::string COMMON = "bool AsbFile::AssembleCommon(const string&)";
const std::string STRINGS = "bool AsbFile::AssembleStrings(std::queue<AsbLine>&)";
const std::string FUNCTION = "bool AsbFile::AssembleFunction(std::queue<AsbLine>&, uint32_t&)";

class AsbAssemble : public test::InTempDir
{
};

// Returns what body wrote to stderr, so each expected message below is compared whole, newlines
// included; capture begins before body runs and ends after it.
std::string capture_errors(const std::function<void()> &body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// Passes the text's bytes with their length and no terminating NUL, so the assembler has to stop
// at the given size.
bool assemble(AsbFile &asb, const std::string &text)
{
    return asb.Assemble((const uint8_t *)text.data(), text.size());
}

// The saved image of an assembled text; empty when either step fails.
std::vector<uint8_t> assemble_and_save(const std::string &text)
{
    AsbFile asb;
    if (!assemble(asb, text))
        return {};
    return test::saved_image(asb);
}

// A script around one function body, with the strings given.
std::string script(const std::string &body, const std::string &strings = "\tstr_0000 = \"main\"\n")
{
    return "script test\nstrings\n" + strings + "endstrings\nfunction main,0\n" + body + "endfunction\n";
}

// The code of function 0 of an assembled text; "<failed>" bytes on failure.
std::vector<uint8_t> code_of(const std::string &text, uint32_t *num_locals = nullptr)
{
    AsbFile asb;
    if (!assemble(asb, text))
        return {0xFA, 0x11};
    if (num_locals)
        *num_locals = asb.GetFunctions()[0].num_locals;
    return asb.GetFunctions()[0].code;
}

} // namespace

TEST_F(AsbAssemble, DisassembledScriptsAssembleToTheirOwnBytes)
{
    // Each shared image is disassembled, assembled again and saved, so equal bytes show that
    // nothing changed on the way through the text.
    for (const std::vector<uint8_t> &image : test::round_trip_scripts())
    {
        std::string text = test::disassembly(image);
        // A '<' would mean the disassembly returned "<failed>", which leaves no text to assemble.
        ASSERT_EQ(text.find("<"), std::string::npos);
        SCOPED_TRACE(text);
        EXPECT_EQ(assemble_and_save(text), image);

        // CR LF line ends read the same.
        EXPECT_EQ(assemble_and_save(test::crlf(text)), image);
    }
}

TEST_F(AsbAssemble, FromAFileAndFromBytesUpToTheFirstNul)
{
    const std::vector<uint8_t> image = test::round_trip_scripts()[1];
    const std::string text = test::disassembly(image);

    // Eight bytes: a NUL and then bytes that would not parse. Assembly must stop at the NUL, both
    // from a file and from a buffer.
    test::write_file("in/script.asbasm", text + std::string("\0garbage", 8));
    AsbFile asb;
    ASSERT_TRUE(asb.Assemble(std::string("in/script.asbasm")));
    EXPECT_EQ(test::saved_image(asb), image);

    // Nine bytes with the NUL; if "function" after it were read, it would begin an unfinished
    // function.
    std::string with_nul = text + std::string("\0function", 9);
    EXPECT_EQ(assemble_and_save(with_nul), image);

    // A file that cannot be read is reported by the file reader.
    std::string err = capture_errors([&] { EXPECT_FALSE(asb.Assemble(std::string("in/missing.asbasm"))); });
    // The error text names the path that could not be read.
    EXPECT_NE(err.find("in/missing.asbasm"), std::string::npos);

    // Assembling replaces what the object held.
    ASSERT_TRUE(assemble(asb, script("\tret\n")));
    EXPECT_EQ(asb.GetName(), "test");
    EXPECT_EQ(asb.GetFunctions().size(), 1u);
}

TEST_F(AsbAssemble, EveryErrorOfABadTextWithItsLine)
{
    const std::string S = "\tstr_0000 = \"main\"\n";
    struct Case
    {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", COMMON + ": premature end of file.\n"},
        {"; only a comment\n\n   \n", COMMON + ": premature end of file.\n"},
        {"script a\n", COMMON + ": premature end of file.\n"},
        {"\nscrip a\n", COMMON + ": was expecting \"script\" but got scrip\n"},
        {"\nscript a b\n", COMMON + ": syntax error at line 2 (expecting 2 elements, got 3)\n"},
        {"script\n", COMMON + ": syntax error at line 1 (expecting 2 elements, got 1)\n"},
        {"script a\nstring\n", STRINGS + ": was expecting \"strings\" at line 2 but got \"string\".\n"},
        {"script a\nstrings x\n", STRINGS + ": Syntax error at line 2.\n"},
        {"script a\nstrings\nendstrings x\n", STRINGS + ": Syntax error at line 3.\n"},
        {"script a\nstrings\nendstrings\n", STRINGS + ": At least one string must be defined!\n"},
        {"script a\nstrings\n\tno assignment\n", STRINGS + ": Syntax error at line 3.\n"},
        {"script a\nstrings\n\tstr_0004 = 'a;b'\nendstrings\n", STRINGS + ": Syntax error at line 3.\n"},
        {"script a\nstrings\n\tx = \"open\n", STRINGS + ": Syntax error at line 3.\n"},
        {"script a\nstrings\n\tx = 1\n\n\tx = 2\n", STRINGS + ": Error at line 5, \"x\" was already defined.\n"},
        {"script a\nstrings\n\tx = 1\n", STRINGS + ": end of file reached before \"endstrings\" found.\n"},
        {"script a\nstrings\n" + S + "endstrings\n", COMMON + ": at least one function should have been defined.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunc main,0\n",
         FUNCTION + ": was expecting \"function\" at line 5 but got \"func\".\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction\n", FUNCTION + ": function name not defined, at line 5.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction main, 0\n", FUNCTION + ": syntax error at line 5.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction ,0\n", FUNCTION + ": empty function name, at line 5.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction main\n",
         FUNCTION + ": number of params for function \"main\" not defined, at line 5.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction main,0,1\n", FUNCTION + ": syntax error at line 5.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction main,0\nret\nendfunction\nfunction main,1\n",
         FUNCTION + ": function \"main\" was defined before, redefinition at line 8.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction other,0\n",
         FUNCTION + ": function \"other\" must be defined in a string too, line 5.\n"},
        {"script a\nstrings\n" + S + "endstrings\nfunction main,x\n",
         FUNCTION + ": cannot parse number of parameters, at line 5.\n"},
        {script("\tret\nendfunction x\n"), FUNCTION + ": Syntax error at line 7.\n"},
        {script(""), FUNCTION + ": function \"main\" is empty, it needs at least one instruction!\n"},
        {script("a b:\n"), FUNCTION + ": Syntax error at line 6.\n"},
        {script("here:\n\tret\nhere:\n"), FUNCTION + ": label \"here\" redefined at line 8.\n"},
        {script("\tpush 1\n"), FUNCTION + ": opcode \"push\" not recognized, at line 6.\n"},
        {script("\tPUSHC 1\n"), FUNCTION + ": opcode \"PUSHC\" not recognized, at line 6.\n"},
        {script("\tasgn local_00\n"), FUNCTION + ": invalid number of parameters for instruction, at line 6.\n"},
        {script("\tret 1\n"), FUNCTION + ": invalid number of parameters for instruction, at line 6.\n"},
        {script("\tcall main,x\n"), FUNCTION + ": was expecting a number, got \"x\", at line 6.\n"},
        {script("\tcall main,00\n"), FUNCTION + ": error, was expecting a 8-bit number, but got \"00\", at line 6.\n"},
        {script("\tcall main,256\n"),
         FUNCTION + ": error, was expecting a 8-bit number, but got \"256\", at line 6.\n"},
        {script("\top3 0x0A\n"), FUNCTION + ": was expecting a number, got \"0x0A\", at line 6.\n"},
        {script("\tpushc str_9999\n"), FUNCTION + ": reference to undefined string \"str_9999\", at line 6.\n"},
        {script("\tjmpa 1,y\n"), FUNCTION + ": was expecting a number but got \"y\", at line 6.\n"},
        {script("\tcalln native00,1\n"), FUNCTION + ": Unrecognized native function \"native00\" at line 6.\n"},
        {script("\tcalln @native,1\n"), FUNCTION + ": Unrecognized native function \"@native\" at line 6.\n"},
        {script("\tcalln @Native00,1\n"), FUNCTION + ": Unrecognized native function \"@Native00\" at line 6.\n"},
        {script("\tcalln @native1D,1\n"), FUNCTION + ": Unrecognized native function \"@native1D\" at line 6.\n"},
        {script("\tjmp nowhere\n\tret\n"),
         FUNCTION + ": cannot resolve label \"nowhere\" in function \"main\".\n"},
        {script("\tret\n"), ""},
        {"script a\nstrings\n" + S + "endstrings\nfunction main,0\n\tret\n",
         FUNCTION + ": end of file reached before \"endfunction\" found.\n"},
        {script("\tcall later,0\n"), COMMON + ": Unresolved reference to function \"later\"."},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        AsbFile asb;
        // ok starts true so that a failure shows only through the assembler's result, which must
        // be false exactly when a message is expected.
        bool ok = true;
        std::string err = capture_errors([&] { ok = assemble(asb, c.text); });
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(ok, c.message.empty());
    }
}

TEST_F(AsbAssemble, ArraysAndLocalsHaveTheirLimits)
{
    std::string items;
    // Builds 255 values, 0 to 254, the most a one-byte count holds; jmpa is encoded as opcode,
    // count, then four bytes per value: 2 + 4 * 255 = 1022 bytes.
    for (int i = 0; i < 255; i++)
        items += (i ? "," : "") + std::to_string(i);
    std::vector<uint8_t> code = code_of(script("\tjmpa " + items + "\n"));
    ASSERT_EQ(code.size(), 2u + 4 * 255);
    EXPECT_EQ(code[1], 255);

    std::string err = capture_errors([&] { EXPECT_EQ(code_of(script("\tjmpa " + items + ",1\n"))[0], 0xFA); });
    EXPECT_EQ(err, FUNCTION + ": array too big, line 6.\n");

    // With no values only the count 0 follows the opcode; NULL is one value of 0.
    EXPECT_EQ(code_of(script("\tjmpa\n")), (std::vector<uint8_t>{0x24, 0}));
    EXPECT_EQ(code_of(script("\tjmpa NULL\n")), (std::vector<uint8_t>{0x24, 1, 0, 0, 0, 0}));

    std::string body;
    // 256 distinct names fill slots 0 to 255. Each inc is two bytes, which gives 512 bytes, and
    // the last slot byte is 255.
    for (int i = 0; i < 256; i++)
        body += "\tinc v" + std::to_string(i) + "\n";
    uint32_t num_locals = 0;
    code = code_of(script(body), &num_locals);
    ASSERT_EQ(code.size(), 512u);
    EXPECT_EQ(code[511], 255);
    EXPECT_EQ(num_locals, 256u);

    err = capture_errors([&] { EXPECT_EQ(code_of(script(body + "\tinc v256\n\tinc v0\n"))[0], 0xFA); });
    EXPECT_EQ(err, FUNCTION + ": overflow of local vars. Max of 256 per function, error at line 262.\n");
}

TEST_F(AsbAssemble, LocalsKeepTheSlotsTheirNamesSay)
{
    struct Case
    {
        std::string body;
        std::vector<uint8_t> slots; // the operand of each instruction, in order
        uint32_t num_locals;
    };
    // A name of local_ plus exactly two lowercase hex digits fixes its slot; local_0A, local_1 and
    // local_001 are handled like any other name. num_locals is one past the highest slot used, so
    // local_ff gives 256.
    const std::vector<Case> cases = {
        // Written slots stay where they are, whatever the order of first use.
        {"\tpushv local_01\n\tpushv local_00\n", {1, 0}, 2},
        // A gap: the count reaches the highest slot.
        {"\tpushv local_03\n", {3}, 4},
        // Other names take the lowest free slot in order of first use, also
        // around written slots used later in the function.
        {"\tpushv a\n\tpushv b\n\tpushv local_00\n\tpushv a\n", {1, 2, 0, 1}, 3},
        {"\tpushv x\n\tpushv local_01\n\tpushv y\n", {0, 1, 2}, 3},
        // Not the disassembler's form: ordinary names.
        {"\tpushv local_0A\n\tpushv local_1\n\tpushv local_001\n", {0, 1, 2}, 3},
        {"\tpushv local_ff\n\tpushv z\n", {255, 0}, 256},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.body);
        uint32_t num_locals = 0;
        // Each pushv is an opcode and a slot byte and ret is one byte, so the slot of instruction
        // i sits at byte 2 * i + 1.
        std::vector<uint8_t> code = code_of(script(c.body + "\tret\n"), &num_locals);
        ASSERT_EQ(code.size(), 2 * c.slots.size() + 1);
        for (size_t i = 0; i < c.slots.size(); i++)
            EXPECT_EQ(code[2 * i + 1], c.slots[i]) << i;
        EXPECT_EQ(num_locals, c.num_locals);
    }

    // A script whose code uses local_01 before local_00 round-trips.
    AsbBuilder b;
    b.name = "slots";
    b.AddFunction("f", 2, 2, AsbCode().pushv(1).pushv(0).pop(1).ret().bytes);
    std::vector<uint8_t> image = b.Build();
    EXPECT_EQ(assemble_and_save(test::disassembly(image)), image);
}

TEST_F(AsbAssemble, TextEndingInABackslashByteRoundTrips)
{
    AsbBuilder b;
    b.name = "table";
    // Both texts end in the byte 0x5c. The disassembler writes it right before the closing quote,
    // and the assembler must not take it as escaping that quote.
    const uint32_t t = b.AddString("\x95\x5c");
    const uint32_t u = b.AddString("x\x95\x5c");
    b.AddFunction("f", 0, 0, AsbCode().speaker(1).show(t).show(u).ret().bytes);
    std::vector<uint8_t> image = b.Build();
    const std::string text = test::disassembly(image);
    // The speaker comment comes straight after the closing quote, so the backslash byte is
    // followed by a quote and then a semicolon.
    ASSERT_NE(text.find("\"\x95\x5c\"; Speaker 01\n"), std::string::npos) << text;
    EXPECT_EQ(assemble_and_save(text), image);

    // The strings as a translator may write them, with blanks and a comment.
    AsbFile asb;
    // Forms covered: a text followed by blanks and a ; comment, an escaped quote before the
    // backslash byte with a # comment, and a bare value that names main.
    ASSERT_TRUE(assemble(asb, script("\tret\n", "\ta = \"\x95\x5c\"\n\tb = \"\x95\x5c\"  ; note\n"
                                                "\tc = \"q\\\"\x95\x5c\" # note\n\tmain = main\n")));
    ASSERT_EQ(asb.GetStrings().size(), 4u);
    EXPECT_EQ(asb.GetStrings()[0].str, "\x95\x5c");
    EXPECT_EQ(asb.GetStrings()[1].str, "\x95\x5c");
    EXPECT_EQ(asb.GetStrings()[2].str, "q\"\x95\x5c");
}

TEST_F(AsbAssemble, StringLinesFollowTheirSyntax)
{
    AsbFile asb;
    struct Case
    {
        std::string line;
        bool ok;
        std::string text;
    };
    // GetAssignment splits a line into name and value, and ParseString turns the value into text.
    // In these cases a quoted value ends at its first closing quote and drops what follows it, so
    // 'it''s' gives "it". An unquoted value is taken literally, quotes and backslashes included.
    // Inside quotes \n, \" and \' are escapes. A value with no closing quote fails. The split is
    // made at the first = outside double quotes.
    const std::vector<Case> cases = {
        {"s = \"x\"abc", true, "x"},
        {"s = abc\"d\"", true, "abc\"d\""},
        {"s = a\\qb", true, "a\\qb"},
        {"s = \"a\\nb\\\"c\\'d\"", true, "a\nb\"c'd"},
        {"s = 'it''s'", true, "it"},
        {"s = 'a\\'b'", true, "a'b"},
        {"s = \"a;b\" ; comment", true, "a;b"},
        {"s = \"a#b\" # comment", true, "a#b"},
        {"s = bare # comment", true, "bare"},
        {"s = ", true, ""},
        {"s = \"\"", true, ""},
        {"s = \"lone\\", false, ""},
        {"s = '\\\"'", true, "\""},
        {"s = 'single \\\"", false, ""},
        {"novalue", false, ""},
        {"", false, ""},
        {"a = b = c", true, "b = c"},
        {"\"a = b\" = c", true, "c"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        std::string name, value, text;
        // ParseString runs only when GetAssignment succeeds; text is compared only for cases that
        // must succeed.
        bool ok = asb.GetAssignment(c.line, name, value) && asb.ParseString(value, text);
        EXPECT_EQ(ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(text, c.text);
        }
    }

    // RemoveComments cuts at the first ; outside double quotes, where \" does not close the
    // quotes, and keeps the blank before it. Single quotes give no such cover, so 'a;b' is cut.
    std::string line = "\tpushc 1 ; \"comment\"";
    asb.RemoveComments(line);
    EXPECT_EQ(line, "\tpushc 1 ");
    line = "x = \"a\\\";b\" ; c";
    asb.RemoveComments(line);
    EXPECT_EQ(line, "x = \"a\\\";b\" ");
    line = "x = 'a;b'";
    asb.RemoveComments(line);
    EXPECT_EQ(line, "x = 'a");
}

TEST_F(AsbAssemble, NumbersAndTheirEncodings)
{
    AsbFile asb;
    // Adjacent literals join, so the last entry is one hex number. Accepted: digits with an
    // optional leading minus, a lone minus, and 0x or 0X followed by lowercase hex digits.
    // Rejected: uppercase hex digits, a bare 0x, a plus sign, a leading blank, a trailing minus
    // and a doubled minus.
    for (const char *yes : {"", "0", "-1", "-", "123", "0x0a", "0xff", "0Xff", "0x"
                            "deadc0de"})
        EXPECT_TRUE(asb.IsNumber(yes)) << yes;
    for (const char *no : {"0x", "0xA", "0x0A", "1-", "--1", "+1", "1a", " 1", "0xg"})
        EXPECT_FALSE(asb.IsNumber(no)) << no;

    // call takes a four-byte function index (main is 0) and an 8-bit count, here 0x0a = 10. op3 -1
    // becomes four 0xFF bytes, and 32-bit values are stored low byte first, so 0X10 gives 10 00 00
    // 00.
    EXPECT_EQ(code_of(script("\tcall main,0x0a\n")), (std::vector<uint8_t>{0x27, 0, 0, 0, 0, 10}));
    EXPECT_EQ(code_of(script("\top3 -1\n")), (std::vector<uint8_t>{0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(code_of(script("\top3 0X10\n")), (std::vector<uint8_t>{0x03, 0x10, 0, 0, 0}));
    EXPECT_EQ(code_of(script("\tpushc NULL\n")), (std::vector<uint8_t>{0x01, 0, 0, 0, 0}));
    // @native1d becomes the four-byte index 0x1D, followed by the 8-bit count 2.
    EXPECT_EQ(code_of(script("\tcalln @native1d,2\n")), (std::vector<uint8_t>{0x29, 0x1D, 0, 0, 0, 2}));
    // Blanks around the commas of an operand list are accepted.
    EXPECT_EQ(code_of(script("\top28 0x10, 5 ,200\n")),
              (std::vector<uint8_t>{0x28, 0x10, 0, 0, 0, 5, 0, 0, 0, 200}));
}

TEST_F(AsbAssemble, ReferencesFollowTheTextsAndTheLayout)
{
    // Strings by name get their new offsets; numbers stay as written.
    const std::string strings = "\tstr_0000 = \"main\"\n\tstr_0005 = \"a longer text now\"\n"
                                "\tstr_0010 = \"third\"\n";
    AsbFile asb;
    ASSERT_TRUE(assemble(asb, script("\tpushc str_0010\n\tpushc 16\n\tret\n", strings)));
    // "main" with its NUL takes 5 bytes and the 17-character text takes 18, so str_0010 lands at 5
    // + 18 = 23 and its pushc gets 23, while the literal 16 is written as given.
    EXPECT_EQ(asb.GetStrings()[2].offset, 23u);
    EXPECT_EQ(asb.GetFunctions()[0].code,
              (std::vector<uint8_t>{0x01, 23, 0, 0, 0, 0x01, 16, 0, 0, 0, 0x2B}));

    // Labels: one name in two functions, a label after the last instruction,
    // and a label of another function that cannot be reached.
    const std::string two = "\tstr_0000 = \"main\"\n\tstr_0005 = \"g\"\n";
    const std::string text = "script t\nstrings\n" + two +
                             "endstrings\nfunction main,0\ntop:\n\tjmp end\n\tcall g,1\n\tcall main,2\nend:\n"
                             "endfunction\nfunction g,0\n\tnop\ntop:\n\tjz top\n\tcall g,0\n\tret\nendfunction\n";
    ASSERT_TRUE(assemble(asb, text));
    // Addresses run across functions. main is a jmp (5 bytes) and two calls (6 bytes each), 17
    // bytes in all, so its label "end" resolves to 17, where g begins. g's "top" follows its
    // one-byte nop at 18, and each function keeps its own "top".
    EXPECT_EQ(asb.GetFunctions()[0].code,
              (std::vector<uint8_t>{0x21, 17, 0, 0, 0, 0x27, 1, 0, 0, 0, 1, 0x27, 0, 0, 0, 0, 2}));
    EXPECT_EQ(asb.GetFunctions()[1].code_offset, 17u);
    EXPECT_EQ(asb.GetFunctions()[1].code,
              (std::vector<uint8_t>{0x00, 0x22, 18, 0, 0, 0, 0x27, 1, 0, 0, 0, 0, 0x2B}));

    std::string err = capture_errors([&] {
        // A label of main cannot be reached from g, so this jump fails even though the name
        // exists.
        EXPECT_FALSE(assemble(asb, "script t\nstrings\n" + two +
                                       "endstrings\nfunction main,0\nhere:\n\tret\nendfunction\n"
                                       "function g,0\n\tjmp here\nendfunction\n"));
    });
    EXPECT_EQ(err, FUNCTION + ": cannot resolve label \"here\" in function \"g\".\n");
}

TEST_F(AsbAssemble, AddressesThatPassTheirFieldsFail)
{
    // The running code address comes from the functions before; near its
    // end an instruction that would pass 4 GiB fails instead of wrapping.
    std::queue<AsbLine> again;
    int n = 1;
    for (const char *l : {"function main,0", "nop", "op3 1", "endfunction"})
        again.push(AsbLine{l, n++});
    AsbFile fresh;
    // This object already holds function f, and "main" is among its strings, so the new function
    // passes the name check.
    ASSERT_TRUE(assemble(fresh, "script t\nstrings\n\ta = \"main\"\n\tb = \"f\"\nendstrings\n"
                                "function f,0\n\tret\nendfunction\n"));
    uint64_t count = 0xFFFFFFFB;
    std::string err = capture_errors([&] { EXPECT_FALSE(fresh.AssembleFunction(again, count)); });
    EXPECT_EQ(err, FUNCTION + ": the code does not fit in the 4 GiB of a script, at line 3.\n");
}
