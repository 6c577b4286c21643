// Script instruction set: the instruction table, skipping instructions and
// finding the speaker of a text.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "AsbFile.h"
#include "FixedMemoryStream.h"
#include "MemoryStream.h"
#include "ReadOnlyMemoryStream.h"
#include "asb_builder.h"

using test::AsbBuilder;
using test::AsbCode;

TEST(AsbInstructions, TableHasEveryMnemonicOperandKindAndLength)
{
    // One row per opcode, in opcode order.
    struct Row
    {
        const char *name;
        std::vector<int> kinds;
        // The byte length of each instruction: 1 for the opcode plus each operand's encoding.
        // Locals and U8 take 1 byte; S32, VAL, FUNC, NATIVE and LABEL take 4. An array takes a
        // count byte and 4 bytes per value, so the zero-count jmpa is 2.
        size_t length; // jmpa with a count of 0
    };
    // Short aliases keep the table one row per line of mnemonics.
    const int L = OPERAND_LOCAL, U8 = OPERAND_U8, S32 = OPERAND_S32, VAL = OPERAND_VAL, ARR = OPERAND_ARRAY,
              FN = OPERAND_FUNC, NAT = OPERAND_NATIVE, LBL = OPERAND_LABEL;
    const std::vector<Row> rows = {
        {"nop", {}, 1},          {"pushc", {VAL}, 5},     {"pushv", {L}, 2},          {"op3", {S32}, 5},
        {"op4", {S32}, 5},       {"pushret", {}, 1},      {"popd", {}, 1},            {"pop", {L}, 2},
        {"op8", {S32}, 5},       {"op9", {S32}, 5},       {"asgn", {L, S32}, 6},      {"opB", {S32}, 5},
        {"opC", {S32}, 5},       {"inc", {L}, 2},         {"dec", {L}, 2},            {"opF", {S32}, 5},
        {"op10", {S32}, 5},      {"copy", {}, 1},         {"neg", {}, 1},             {"add", {}, 1},
        {"sub", {}, 1},          {"mult", {}, 1},         {"div", {}, 1},             {"mod", {}, 1},
        {"and", {}, 1},          {"or", {}, 1},           {"not", {}, 1},             {"eq", {}, 1},
        {"neq", {}, 1},          {"lt", {}, 1},           {"gt", {}, 1},              {"lte", {}, 1},
        {"gte", {}, 1},          {"jmp", {LBL}, 5},       {"jz", {LBL}, 5},           {"jnz", {LBL}, 5},
        {"jmpa", {ARR}, 2},      {"op25", {S32}, 5},      {"op26", {S32, S32}, 9},    {"call", {FN, U8}, 6},
        {"op28", {S32, S32, U8}, 10}, {"calln", {NAT, U8}, 6}, {"retp", {}, 1},       {"ret", {}, 1},
        {"op2C", {}, 1},
    };
    // Opcodes 0x00 to 0x2C, so 0x2D is the first byte with no entry.
    ASSERT_EQ(inst_defs.size(), 45u);
    ASSERT_EQ(rows.size(), 45u);

    AsbFile asb;
    for (size_t op = 0; op < rows.size(); op++)
    {
        SCOPED_TRACE(rows[op].name);
        // The table is indexed by opcode, so entry op must carry opcode op and the row's mnemonic
        // and operand kinds.
        EXPECT_EQ(inst_defs[op].opcode, (int)op);
        EXPECT_EQ(inst_defs[op].name, rows[op].name);
        EXPECT_EQ(inst_defs[op].operands, rows[op].kinds);

        // Whole instruction followed by one more byte: stops right after it.
        std::vector<uint8_t> bytes(rows[op].length + 1, 0);
        // The zeroed operand bytes give jmpa a count of 0. The extra trailing byte shows the skip
        // stops after the instruction instead of reading on.
        bytes[0] = (uint8_t)op;
        FixedMemoryStream whole(bytes.data(), bytes.size());
        EXPECT_TRUE(asb.SkipInstruction(&whole));
        EXPECT_EQ(whole.Tell(), rows[op].length);

        // One byte short: fails.
        if (rows[op].length > 1)
        {
            // For every multi-byte instruction, the shortened stream must make SkipInstruction
            // fail.
            FixedMemoryStream cut(bytes.data(), rows[op].length - 1);
            EXPECT_FALSE(asb.SkipInstruction(&cut));
        }
    }
}

TEST(AsbInstructions, SkipInstructionCases)
{
    // end applies only when ok is true.
    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
        bool ok;
        uint64_t end; // position after a successful skip
    };
    // jmpa with count 2 takes 1 + 1 + 2 × 4 = 10 bytes. op28 takes 1 + 4 + 4 + 1 = 10. asgn needs
    // 6 bytes but has 3. A call of exactly 6 bytes ending at the end of the data must succeed.
    const std::vector<Case> cases = {
        {"jmpa with count 0", {0x24, 0x00, 0x2B}, true, 2},
        {"jmpa with two values", {0x24, 0x02, 1, 0, 0, 0, 2, 0, 0, 0, 0x2B}, true, 10},
        {"jmpa with a value cut short", {0x24, 0x02, 1, 0, 0, 0, 2, 0, 0}, false, 0},
        {"jmpa without its count", {0x24}, false, 0},
        {"op28", {0x28, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0x2B}, true, 10},
        {"asgn with two bytes after the opcode", {0x0A, 0x01, 0x02}, false, 0},
        {"first invalid opcode", {0x2D, 0, 0, 0, 0}, false, 0},
        {"last invalid opcode", {0xFF, 0, 0, 0, 0}, false, 0},
        {"no data", {}, false, 0},
        {"call ending at the end of the data", {0x27, 0, 0, 0, 0, 1}, true, 6},
    };
    AsbFile asb;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        // An empty case passes nullptr with size 0 instead of the empty vector's data pointer.
        FixedMemoryStream s(bytes.empty() ? nullptr : bytes.data(), bytes.size());
        EXPECT_EQ(asb.SkipInstruction(&s), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(s.Tell(), c.end);
        }
    }
}

TEST(AsbInstructions, SpeakerNamesArePlainAsciiAndDistinct)
{
    // Speaker numbers index this list, so 29 names cover numbers 0 to 28.
    ASSERT_EQ(char_names.size(), 29u);
    std::set<std::string> seen;
    for (const std::string &n : char_names)
    {
        EXPECT_FALSE(n.empty());
        for (char c : n)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << n;
        // A newline or a ";" would break the comment it is written in.
        EXPECT_EQ(n.find(';'), std::string::npos);
        seen.insert(n);
    }
    // A name repeated in the list would shrink the set below the list's size.
    EXPECT_EQ(seen.size(), char_names.size());
}

namespace
{

// A script for one speaker case: the text under test is "Line" (offset
// `line`), "Other" is a second text, "f" and "g" the function names.
struct TalkerScript
{
    // Builds the shared script for the talker tests. The function names "f" and "g" are added
    // here, so AddFunction finds them among the strings.
    AsbBuilder b;
    uint32_t line, other, f_name;

    TalkerScript()
    {
        b.name = "talk";
        // "Line" gets offset 0 and "Other" 5, as the constants in the speaker test rely on.
        line = b.AddString("Line");
        other = b.AddString("Other");
        f_name = b.AddString("f");
        b.AddString("g");
    }
};

} // namespace

TEST(AsbInstructions, GetTalkerCases)
{
    struct Case
    {
        const char *what;
        // Either function's code may be empty.
        std::vector<uint8_t> f, g; // code of functions f and g
        int expected;               // index into char_names, -1 for none
        // When false, the case skips the check of the assembly text. Only GetTalker's result is
        // tested.
        bool disassembles = true;
        // When true, the text asked about is the function name "f" instead of "Line".
        bool ask_function_name = false;
    };

    const uint32_t L = 0;  // "Line"
    const uint32_t O = 5;  // "Other"
    // "Line\0" is 5 bytes and "Other\0" 6, so "f" starts at 11.
    const uint32_t F = 11; // "f"

    // A speaker call pushes two constants, speaker number first, then calls native 0x1D or 0x1E
    // with a count of 2. Showing a text is a pushc of its offset, then native 0 with a count of 1.
    // The last speaker call before the first place that shows the text names the speaker.
    // Functions are searched in table order, and the speaker resets at each function.
    const std::vector<Case> cases = {
        {"speaker call before the text", AsbCode().speaker(3).show(L).ret().bytes, {}, 3},
        {"speaker through native 0x1E", AsbCode().speaker(4, 7, 0x1E).show(L).ret().bytes, {}, 4},
        {"text shown before any speaker call",
         AsbCode().show(L).speaker(3).show(O).ret().bytes, {}, -1},
        {"speaker number 0 gives the placeholder", AsbCode().speaker(0).show(L).ret().bytes, {}, 0},
        {"speaker number 28 is the last entry", AsbCode().speaker(28).show(L).ret().bytes, {}, 28},
        {"speaker number 29 gives nothing", AsbCode().speaker(29).show(L).ret().bytes, {}, -1},
        {"speaker number with the top bit set gives nothing",
         AsbCode().speaker(0x80000001).show(L).ret().bytes, {}, -1},
        {"the last speaker call counts",
         AsbCode().speaker(1).show(O).speaker(2).show(L).ret().bytes, {}, 2},
        {"the first place that shows the text counts",
         AsbCode().speaker(1).show(L).speaker(2).show(L).ret().bytes, {}, 1},
        {"functions are searched in table order",
         AsbCode().speaker(5).show(L).ret().bytes, AsbCode().speaker(6).show(L).ret().bytes, 5},
        {"the speaker does not carry over into the next function",
         AsbCode().speaker(5).ret().bytes, AsbCode().show(L).ret().bytes, -1},
        {"a speaker past the table ends the search in that function only",
         AsbCode().speaker(29).show(L).speaker(1).show(L).ret().bytes,
         AsbCode().speaker(7).show(L).ret().bytes, 7},
        {"a speaker past the table for another text does not stop this one",
         AsbCode().speaker(29).show(O).speaker(1).show(L).ret().bytes, {}, 1},
        {"a speaker call with one argument is no speaker call",
         AsbCode().pushc(3).pushc(0).calln(0x1D, 1).show(L).ret().bytes, {}, -1},
        {"native 0x1F is no speaker call", AsbCode().speaker(3, 0, 0x1F).show(L).ret().bytes, {}, -1},
        {"native 0x11D is no speaker call", AsbCode().speaker(3, 0, 0x11D).show(L).ret().bytes, {}, -1},
        {"a speaker call needs a pushc before the calln",
         AsbCode().pushc(3).op(0x03).u32(0).calln(0x1D, 2).show(L).ret().bytes, {}, -1},
        {"a text call with two arguments is no text call",
         AsbCode().speaker(3).pushc(L).calln(0, 2).ret().bytes, {}, -1},
        {"the text pushed but not shown", AsbCode().speaker(3).pushc(L).op(0x06).ret().bytes, {}, -1},
        {"a text call that ends the code", AsbCode().speaker(3).show(L).bytes, {}, 3},
        {"a pushc too close to the end of the code",
         AsbCode().speaker(3).pushc(L).raw({0x29, 0, 0, 0, 0}).bytes, {}, -1, false},
        {"other instructions are skipped",
         AsbCode().speaker(3).jmpa({0xFFFFFFFF, 0xFFFFFFFF}).asgn(1, 2).op28(1, 2, 3).show(L).ret().bytes, {}, 3},
        {"an undecodable instruction ends the function's walk",
         AsbCode().speaker(3).op(0x2D).show(L).ret().bytes, AsbCode().ret().bytes, -1, false},
        {"a text that is also a function name never has a speaker",
         AsbCode().speaker(3).show(F).ret().bytes, {}, -1, true, true},
    };

    // Each case builds and loads its own script, so the strings keep the offsets above and only
    // the two code blocks vary.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        TalkerScript s;
        s.b.AddFunction("f", 0, 0, c.f);
        s.b.AddFunction("g", 0, 0, c.g);
        AsbFile asb;
        std::vector<uint8_t> image = s.b.Build();
        ASSERT_TRUE(asb.Load(image.data(), image.size()));

        // Either "Line" at 0 or the function name "f" at 11.
        const uint32_t asked = c.ask_function_name ? F : L;
        // An expected value of -1 means GetTalker must return an empty string.
        std::string expected = c.expected < 0 ? std::string() : char_names[(size_t)c.expected];
        EXPECT_EQ(asb.GetTalker(asked), expected);

        // The string lines of the assembly text carry the same speaker.
        if (c.disassembles)
        {
            size_t size = 0;
            // Disassemble returns a buffer allocated with new[] and its length through size. The
            // caller frees it with delete[].
            uint8_t *text = asb.Disassemble(&size);
            ASSERT_NE(text, nullptr);
            std::string asm_text((const char *)text, size);
            delete[] text;
            char prefix[32];
            // The string line is "\tstr_" plus the offset in four hex digits, then " = " and the
            // quoted text. For example, "\tstr_0000 = \"Line\"; " is followed by the speaker's
            // name.
            snprintf(prefix, sizeof(prefix), "\tstr_%04x = ", asked);
            std::string quoted = c.ask_function_name ? "\"f\"" : "\"Line\"";
            // The speaker is appended as a "; " comment only when one exists. Otherwise the line
            // ends right after the quoted text.
            std::string line = prefix + quoted + (expected.empty() ? "" : "; " + expected) + "\n";
            EXPECT_NE(asm_text.find(line), std::string::npos) << asm_text;
        }
    }
}

TEST(AsbInstructions, GetTalkerOfAnOffsetThatStartsNoString)
{
    TalkerScript s;
    // pushc 1 (inside "Line") shown after a speaker call.
    s.b.AddFunction("f", 0, 0, AsbCode().speaker(3).show(1).ret().bytes);
    AsbFile asb;
    std::vector<uint8_t> image = s.b.Build();
    ASSERT_TRUE(asb.Load(image.data(), image.size()));
    // Offset 1 lies inside "Line", so no string starts there even though a speaker is set before
    // it is shown.
    EXPECT_EQ(asb.GetTalker(1), "");
    // An offset past the string table also gives no speaker.
    EXPECT_EQ(asb.GetTalker(0x7FFFFFFF), "");
}

// Every operand kind written and read back gives the same operand in the
// encoding's width; each cut short reports where the data ended.
TEST(AsbInstructions, OperandsReadBackWhatWasWrittenAndReportShortData)
{
    struct Case
    {
        int kind;
        uint32_t value;
        std::vector<uint32_t> items;
        std::vector<uint8_t> bytes;
    };
    // Multi-byte values are written little-endian. An array is written as its count byte followed
    // by each value's 4 bytes, so two values take 1 + 8 = 9 bytes.
    const std::vector<Case> cases = {
        {OPERAND_LOCAL, 0xfe, {}, {0xfe}},
        {OPERAND_U8, 9, {}, {9}},
        {OPERAND_S32, 0xFFFFFFFF, {}, {0xff, 0xff, 0xff, 0xff}},
        {OPERAND_VAL, 0x12345678, {}, {0x78, 0x56, 0x34, 0x12}},
        {OPERAND_ARRAY, 2, {0x10, 0xDEADC0DE}, {2, 0x10, 0, 0, 0, 0xde, 0xc0, 0xad, 0xde}},
        {OPERAND_ARRAY, 0, {}, {0}},
        {OPERAND_FUNC, 3, {}, {3, 0, 0, 0}},
        {OPERAND_NATIVE, 0x1d, {}, {0x1d, 0, 0, 0}},
        {OPERAND_LABEL, 0x1a, {}, {0x1a, 0, 0, 0}},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.kind);
        AsbOperand op;
        op.kind = c.kind;
        op.value = c.value;
        op.items = c.items;

        MemoryStream out;
        ASSERT_TRUE(WriteAsbOperand(&out, op));
        ASSERT_EQ(std::vector<uint8_t>(out.GetMemory(false), out.GetMemory(false) + out.GetSize()), c.bytes);
        // AsbOperandSize takes the operand's value, which for an array is its count, so it can
        // size an array without reading the values.
        EXPECT_EQ(AsbOperandSize(c.kind, c.value), c.bytes.size());

        AsbOperand back;
        ReadOnlyMemoryStream in(c.bytes.data(), c.bytes.size());
        // The last argument true keeps an array's values in items. Reading must consume exactly
        // the written bytes.
        ASSERT_EQ(ReadAsbOperand(&in, c.kind, back, true), ASB_OPERAND_OK);
        EXPECT_EQ(back.value, c.value);
        EXPECT_EQ(back.items, c.items);
        EXPECT_EQ(in.Remaining(), 0u);

        // Skipping an array's values moves just as far.
        ReadOnlyMemoryStream skip(c.bytes.data(), c.bytes.size());
        // With false, the values are stepped over but not stored, and the stream still ends up at
        // the same place.
        ASSERT_EQ(ReadAsbOperand(&skip, c.kind, back, false), ASB_OPERAND_OK);
        EXPECT_TRUE(back.items.empty());
        EXPECT_EQ(skip.Remaining(), 0u);

        for (size_t cut = 0; cut < c.bytes.size(); cut++)
        {
            ReadOnlyMemoryStream shorter(c.bytes.data(), cut);
            // A prefix that holds an array's count byte but not all its values gives SHORT_ITEMS.
            // A prefix with nothing, or without every byte of a fixed-width operand, gives SHORT.
            AsbOperandRead want = (c.kind == OPERAND_ARRAY && cut > 0) ? ASB_OPERAND_SHORT_ITEMS : ASB_OPERAND_SHORT;
            EXPECT_EQ(ReadAsbOperand(&shorter, c.kind, back, true), want) << cut;
            ReadOnlyMemoryStream shorter2(c.bytes.data(), cut);
            EXPECT_EQ(ReadAsbOperand(&shorter2, c.kind, back, false), want) << cut;
        }
    }

    // One-byte kinds and arrays refuse what their encoding cannot hold.
    MemoryStream out;
    AsbOperand big;
    big.kind = OPERAND_LOCAL;
    big.value = 256;
    // A local is a single byte, so 256 cannot be written. An array's count is a single byte too,
    // so 256 values cannot be written either.
    EXPECT_FALSE(WriteAsbOperand(&out, big));
    big.kind = OPERAND_ARRAY;
    big.items.assign(256, 1);
    EXPECT_FALSE(WriteAsbOperand(&out, big));
    // Neither refused write may leave partial bytes in the stream.
    EXPECT_EQ(out.GetSize(), 0u);
}
