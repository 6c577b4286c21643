// Script disassembler: the assembly text, its failures and the file it writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AsbFile.h"
#include "FixedMemoryStream.h"
#include "MemoryStream.h"
#include "asb_builder.h"
#include "asb_images.h"
#include "test_util.h"

using test::AsbBuilder;
using test::AsbCode;

namespace
{

// Each message begins with the signature of the member that reports it. LABELS is the pass over a
// function's code that runs before any of its text is written, so damaged code is reported there
// first.
const std::string INSTRUCTION = "bool AsbFile::DisassembleInstruction(Stream*, Stream*, uint32_t, const "
                                "std::unordered_map<unsigned int, std::basic_string<char> >&) const";
const std::string LABELS = "bool AsbFile::BuildLabels(const AsbFunction&, std::unordered_map<unsigned int, "
                           "std::basic_string<char> >&) const";
const std::string FUNCTION = "bool AsbFile::DisassembleFunction(const AsbFunction&, Stream*) const";

std::string capture_errors(const std::function<void()> &body)
{
    // Returns everything body wrote to stderr, so messages are compared whole.
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

void load(AsbFile &asb, const AsbBuilder &b)
{
    // Builds the image and stops on a failed load.
    std::vector<uint8_t> image = b.Build();
    ASSERT_TRUE(asb.Load(image.data(), image.size()));
}

// The text, or "<failed>" when the disassembly fails.

// Every operand form, labels before, between and after instructions, speaker
// comments, a text with a newline and quotes, one with a backslash, an
// empty one, and string offsets written as numbers.
AsbBuilder demo_script()
{
    AsbBuilder b;
    b.name = "demo";
    // Each string takes its length plus a NUL, which gives the offsets beside these calls; "Line
    // one\nSay \"hi\"" is 17 characters, so the next one lands at 0x19 + 18 = 0x2b.
    b.AddString("main");              // 0x00
    b.AddString("helper");            // 0x05
    b.AddString("Hello, world");      // 0x0c
    b.AddString("Line one\nSay \"hi\""); // 0x19
    b.AddString("C:\\dir");           // 0x2b
    b.AddString("");                  // 0x32
    b.AddString("not shown");         // 0x33

    AsbCode main;
    // The comments give where each instruction starts. speaker takes 16 bytes (two pushc of 5 and
    // a calln of 6) and show takes 11, which puts the next ones at 0x10 and 0x1b. The targets 0x10
    // and 0x9b produce label_0010 and label_009b.
    main.speaker(3, 0)                 // 0x00
        .show(0x0c)                    // 0x10, jump target
        .show(0x19)                    // 0x1b
        .pushc(0x33)                   // 0x26: not followed by a text call
        .op(0x06)                      // 0x2b popd
        .show(0x05)                    // 0x2c: a function's name
        .pushv(2)                      // 0x37
        .pop(1)                        // 0x39
        .asgn(2, 300)                  // 0x3b
        .op(0x0D).u8(0)                // 0x41 inc
        .op(0x03).u32(0xFFFFFFFF)      // 0x43
        .op(0x04).u32(10)              // 0x48
        .op(0x08).u32(9)               // 0x4d
        .op28(0x10, 5, 200)            // 0x52
        .call(1, 10)                   // 0x5c
        .call(1, 9)                    // 0x62
        .jz(0x9b)                      // 0x68: forward
        .jnz(0x10)                     // 0x6d: backward
        .jmp(0x10)                     // 0x72
        .jmpa({1, 0x10, 0xFFFFFFFF})   // 0x77
        .jmpa({})                      // 0x85
        .pushc(0xFFFFFFFB)             // 0x87
        .calln(0x12345, 255)           // 0x8c
        .op(0x26).u32(0x7FFFFFFF).u32(0x80000000) // 0x92
        .ret();                        // 0x9b
    b.AddFunction("main", 0, 3, main.bytes);

    AsbCode helper;                    // starts at 0x9c
    // helper's addresses continue after main's last byte at 0x9b. Its jmp to 0xae points just past
    // its ret, to the end of its block, which is still a valid target.
    helper.nop()                       // 0x9c
        .show(0x2b)                    // 0x9d
        .jmp(0xae)                     // 0xa8: the end of the block
        .ret();                        // 0xad
    b.AddFunction("helper", 2, 0, helper.bytes);
    return b;
}

// This is the exact output expected for demo_script(). speaker and show come out as pushc and
// calln lines, and texts shown after the speaker carry "; Speaker 03". Newlines and quotes are
// escaped, but the backslash in C:\dir is not. 0x33 and the function name's offset 5 stay numbers,
// 0xFFFFFFFB is written as -5, some hex operands get a decimal note, and a label can follow the
// last instruction.
const char DEMO_TEXT[] =
    "; This file should be read with Shift-JIS encoding.\n"
    "script demo\n"
    "\n"
    "strings\n"
    "\tstr_0000 = \"main\"\n"
    "\tstr_0005 = \"helper\"\n"
    "\tstr_000c = \"Hello, world\"; Speaker 03\n"
    "\tstr_0019 = \"Line one\\nSay \\\"hi\\\"\"; Speaker 03\n"
    "\tstr_002b = \"C:\\dir\"\n"
    "\tstr_0032 = \"\"\n"
    "\tstr_0033 = \"not shown\"\n"
    "endstrings\n"
    "\n"
    "function main,0\n"
    "\tpushc\t3\n"
    "\tpushc\t0\n"
    "\tcalln\t@native1d,2\n"
    "label_0010:\n"
    "\tpushc\tstr_000c\n"
    "\tcalln\t@native00,1\n"
    "\tpushc\tstr_0019\n"
    "\tcalln\t@native00,1\n"
    "\tpushc\t51\n"
    "\tpopd\t\n"
    "\tpushc\t5\n"
    "\tcalln\t@native00,1\n"
    "\tpushv\tlocal_02\n"
    "\tpop\t\tlocal_01\n"
    "\tasgn\tlocal_02,0x0000012c ; 300\n"
    "\tinc\tlocal_00\n"
    "\top3\t0xffffffff\n"
    "\top4\t0x0000000a ; 10\n"
    "\top8\t0x00000009\n"
    "\top28\t0x00000010,0x00000005,0xc8 ; 16,200\n"
    "\tcall\thelper,0x0a ; 10\n"
    "\tcall\thelper,9\n"
    "\tjz\t\tlabel_009b\n"
    "\tjnz\t\tlabel_0010\n"
    "\tjmp\t\tlabel_0010\n"
    "\tjmpa\t0x1,0x10,0xffffffff\n"
    "\tjmpa\t\n"
    "\tpushc\t-5\n"
    "\tcalln\t@native12345,0xff ; 255\n"
    "\top26\t0x7fffffff,0x80000000 ; 2147483647\n"
    "label_009b:\n"
    "\tret\t\n"
    "endfunction\n"
    "\n"
    "function helper,2\n"
    "\tnop\t\n"
    "\tpushc\tstr_002b\n"
    "\tcalln\t@native00,1\n"
    "\tjmp\t\tlabel_00ae\n"
    "\tret\t\n"
    "label_00ae:\n"
    "endfunction\n"
    "\n";

} // namespace

TEST(AsbDisassembler, WritesTheWholeTextExactly)
{
    AsbFile asb;
    load(asb, demo_script());
    EXPECT_EQ(test::disassembly(asb), DEMO_TEXT);
}

TEST(AsbDisassembler, EmptyPiecesOfTextAreWrittenAsNothing)
{
    AsbBuilder b;
    b.name = "empties";
    // Covers an empty function name, a call to it, a jmpa with no values and a function with no
    // code at all.
    b.AddFunction("", 0, 0, AsbCode().ret().bytes);
    b.AddFunction("f", 1, 0, AsbCode().call(0, 1).jmpa({}).ret().bytes);
    b.AddFunction("g", 0, 0, {});

    AsbFile asb;
    load(asb, b);
    // The empty name gives "function ,0" and "call\t,1". Offsets 0, 1 and 3 follow from "" and "f"
    // with their NULs. A function with no code keeps its header and its endfunction.
    EXPECT_EQ(test::disassembly(asb), "; This file should be read with Shift-JIS encoding.\n"
                                "script empties\n\n"
                                "strings\n"
                                "\tstr_0000 = \"\"\n"
                                "\tstr_0001 = \"f\"\n"
                                "\tstr_0003 = \"g\"\n"
                                "endstrings\n\n"
                                "function ,0\n"
                                "\tret\t\n"
                                "endfunction\n\n"
                                "function f,1\n"
                                "\tcall\t,1\n"
                                "\tjmpa\t\n"
                                "\tret\t\n"
                                "endfunction\n\n"
                                "function g,0\n"
                                "endfunction\n\n");
}

TEST(AsbDisassembler, ScriptWithoutStringsHasNoStringsSection)
{
    AsbBuilder b;
    b.name = "bare";
    AsbFile asb;
    load(asb, b);
    // With no strings and no functions, only the header lines are written.
    EXPECT_EQ(test::disassembly(asb), "; This file should be read with Shift-JIS encoding.\nscript bare\n\n");
}

TEST(AsbDisassembler, LongOffsetsGetLongerNames)
{
    AsbBuilder b;
    b.name = "far";
    // 0x12344 bytes plus a NUL put "y" at 0x12345, and 0x12345 zero bytes of "pad" put "far" at
    // 0x12345 as well, so the names take five hex digits instead of four.
    b.AddString(std::string(0x12344, 'x')); // 0x00000
    b.AddString("y");                       // 0x12345
    b.AddFunction("pad", 0, 0, std::vector<uint8_t>(0x12345, 0x00));
    AsbCode far;
    far.jmp(0x12345).show(0x12345).ret();
    b.AddFunction("far", 0, 0, far.bytes);

    AsbFile asb;
    load(asb, b);
    std::string text = test::disassembly(asb);
    EXPECT_NE(text.find("\tstr_12345 = \"y\"\n"), std::string::npos);
    // far jumps to its own start, so a label opens its first line.
    EXPECT_NE(text.find("function far,0\nlabel_12345:\n\tjmp\t\tlabel_12345\n\tpushc\tstr_12345\n"
                        "\tcalln\t@native00,1\n\tret\t\nendfunction\n\n"),
              std::string::npos);
}

TEST(AsbDisassembler, PushOfAStringIsWrittenByNameOnlyBeforeATextCall)
{
    // A pushc is written as a string name only when a one-argument call to native 0 follows it and
    // its offset begins a string that is not a function's name; in every other case it stays a
    // number. "t" is two bytes, so offset 1 falls inside it.
    struct Case
    {
        const char *what;
        std::vector<uint8_t> code;
        const char *line;
    };
    // "t" is at 0, "f" (the function's name) at 2.
    const std::vector<Case> cases = {
        {"text call", AsbCode().show(0).ret().bytes, "\tpushc\tstr_0000\n"},
        {"text call with two arguments", AsbCode().pushc(0).calln(0, 2).ret().bytes, "\tpushc\t0\n"},
        {"other native function", AsbCode().pushc(0).calln(1, 1).ret().bytes, "\tpushc\t0\n"},
        {"nothing after it", AsbCode().pushc(0).bytes, "\tpushc\t0\n"},
        {"a function's name", AsbCode().show(2).ret().bytes, "\tpushc\t2\n"},
        {"inside a string", AsbCode().show(1).ret().bytes, "\tpushc\t1\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        AsbBuilder b;
        b.name = "push";
        b.AddString("t");
        b.AddFunction("f", 0, 0, c.code);
        AsbFile asb;
        load(asb, b);
        std::string text = test::disassembly(asb);
        EXPECT_NE(text.find("function f,0\n" + std::string(c.line)), std::string::npos) << text;
    }
}

TEST(AsbDisassembler, DamagedCodeFailsWithItsMessages)
{
    // e is one byte (ret), so f begins at 1. A cut-off 8-bit operand is reported with no number, a
    // 32-bit one with (2) and array values with (3). A jump must land on the start of an
    // instruction of f or just past its end, so 2 (inside pushc), 0 (in e) and 7 (f ends at 6) all
    // fail.
    struct Case
    {
        const char *what;
        std::vector<uint8_t> code;
        std::string messages;
    };
    // Function "f" is the second one; its block starts at code address 1.
    const std::vector<Case> cases = {
        {"invalid opcode", AsbCode().nop().op(0x2D).bytes, LABELS + ": opcode 0x2d is out of bounds.\n"},
        {"local cut off", AsbCode().nop().op(0x02).bytes, LABELS + ": Premature end of function.\n"},
        {"u8 cut off", AsbCode().op(0x29).u32(0).bytes, LABELS + ": Premature end of function.\n"},
        {"32-bit operand cut short", AsbCode().op(0x03).u8(1).u8(2).u8(3).bytes,
         LABELS + ": Premature end of function (2).\n"},
        {"function operand cut short", AsbCode().op(0x27).u8(0).bytes,
         LABELS + ": Premature end of function (2).\n"},
        {"array count missing", AsbCode().op(0x24).bytes, LABELS + ": Cannot read alen.\n"},
        {"array values cut short", AsbCode().op(0x24).u8(2).u32(1).bytes,
         LABELS + ": Premature end of function (3).\n"},
        {"jump address cut short", AsbCode().op(0x21).u8(0).u8(0).bytes, LABELS + ": Failed to read address.\n"},
        {"jump into an instruction", AsbCode().pushc(7).jmp(2).bytes,
         LABELS + ": Jump target 0x2 is not the start of an instruction of function f.\n"},
        {"jump into another function", AsbCode().jmp(0).bytes,
         LABELS + ": Jump target 0x0 is not the start of an instruction of function f.\n"},
        {"jump past the end of the block", AsbCode().jmp(7).bytes,
         LABELS + ": Jump target 0x7 is not the start of an instruction of function f.\n"},
        {"function index out of range", AsbCode().nop().call(2, 0).ret().bytes,
         INSTRUCTION + ": func_idx 2 out of bounds.\n" + FUNCTION +
             ": Failed to disassemble function f. Position is at 0x6\n"},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        AsbBuilder b;
        b.name = "bad";
        b.AddFunction("e", 0, 0, AsbCode().ret().bytes);
        b.AddFunction("f", 0, 0, c.code);
        AsbFile asb;
        load(asb, b);

        std::string text;
        std::string err = capture_errors([&] { text = test::disassembly(asb); });
        // Only the bad function index gets past the label pass; it fails while the text is
        // written, so both the instruction and the function report it.
        EXPECT_EQ(text, "<failed>");
        EXPECT_EQ(err, c.messages);
    }
}

TEST(AsbDisassembler, FunctionHeaderIsNotWrittenWhenItsCodeDoesNotDecode)
{
    AsbBuilder b;
    b.name = "bad";
    // A nop, then a 32-bit operand with only one of its bytes present.
    b.AddFunction("f", 0, 0, AsbCode().nop().op(0x03).u8(1).bytes);
    AsbFile asb;
    load(asb, b);

    MemoryStream out;
    bool ok = true;
    std::string err = capture_errors([&] { ok = asb.DisassembleFunction(asb.GetFunctions()[0], &out); });
    EXPECT_FALSE(ok);
    // The label pass fails first, so not even the function header reaches the stream.
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(err, LABELS + ": Premature end of function (2).\n");
}

TEST(AsbDisassembler, InstructionReadFailuresHaveTheirMessages)
{
    // DisassembleInstruction on its own, over a cut-off instruction.
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // Each case fails at the first operand it cannot read, at address 0 with an empty label map.
    // calln reads a four-byte native index (func_idx) and then a one-byte count (op_u8).
    const std::vector<Case> cases = {
        {{}, "Failed to read opcode."},
        {{0x2D}, "Unrecognized opcode 0x2d"},
        {{0x02}, "Failed to read local."},
        {{0x29, 0, 0, 0, 0}, "Failed to read op_u8."},
        {{0x03, 1}, "Failed to read op_s32."},
        {{0x01, 1, 2, 3}, "Failed to read op_s32."},
        {{0x24}, "Failed to read alen."},
        {{0x24, 1, 0, 0}, "Failed to read val."},
        {{0x27}, "Failed to read func_idx."},
        {{0x29, 0}, "Failed to read func_idx."},
        {{0x21, 0, 0, 0}, "Failed to read label."},
    };
    AsbFile asb;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0); // a buffer for the stream even when it holds nothing
        // The stream's size leaves out the extra byte, so only the case's own bytes can be read.
        FixedMemoryStream code(bytes.data(), bytes.size() - 1);
        MemoryStream out;
        AsbLabelMap labels;
        bool ok = true;
        std::string err = capture_errors([&] { ok = asb.DisassembleInstruction(&code, &out, 0, labels); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, INSTRUCTION + ": " + c.message + "\n");
    }
}

TEST(AsbDisassembler, FileGetsTheSameTextAndParentFolders)
{
    test::TempDir dir;
    AsbFile asb;
    load(asb, demo_script());
    // The parent folders do not exist beforehand; Disassemble creates them.
    const std::string path = dir.file("nested/folder/demo.asbasm");
    ASSERT_TRUE(asb.Disassemble(path));
    EXPECT_EQ(test::read_file(path), DEMO_TEXT);
}

TEST(AsbDisassembler, FailedDisassemblyLeavesNoFileAndKeepsAnOldOne)
{
    test::TempDir dir;
    AsbBuilder b;
    b.name = "half";
    b.AddFunction("good", 0, 0, AsbCode().ret().bytes);
    b.AddFunction("bad", 0, 0, AsbCode().op(0x2D).bytes);
    AsbFile asb;
    load(asb, b);

    const std::string fresh = dir.file("fresh.asbasm");
    // The second function's opcode fails in the label pass, and no file appears.
    std::string err = capture_errors([&] { EXPECT_FALSE(asb.Disassemble(fresh)); });
    EXPECT_FALSE(test::exists(fresh));
    EXPECT_EQ(err, LABELS + ": opcode 0x2d is out of bounds.\n");

    const std::string old = dir.file("old.asbasm");
    test::write_file(old, std::string("previous text\n"));
    // A file that already exists keeps its old contents when disassembly fails.
    capture_errors([&] { EXPECT_FALSE(asb.Disassemble(old)); });
    EXPECT_EQ(test::read_file(old), "previous text\n");
}

// The shared round-trip scripts are all whole: each loads and disassembles.
TEST(AsbDisassembler, RoundTripScriptsDisassemble)
{
    for (const std::vector<uint8_t> &image : test::round_trip_scripts())
    {
        std::string text = test::disassembly(image);
        // A '<' would mean "<failed>" was returned in place of a text.
        EXPECT_EQ(text.find("<"), std::string::npos) << text;
    }
}
