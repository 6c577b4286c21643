// Script binaries: loading, saving and the lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AsbFile.h"
#include "asb_builder.h"
#include "asb_images.h"

using test::AsbBuilder;
using test::AsbCode;
using test::get32;
using test::put32;
namespace asb = test::asb;

namespace
{

// Every Load message expected below is this signature, then ": ", then the message and a newline.
// SAVE plays the same part for Save, so renaming either method or changing its parameter types
// changes every expected message.
const std::string LOAD = "virtual bool AsbFile::Load(const uint8_t*, size_t)";
const std::string SAVE = "virtual uint8_t* AsbFile::Save(size_t*)";

// Redirects stderr through gtest's capture while body runs and returns all of it, so a test can
// compare an error message in full, newline included.
std::string capture_errors(const std::function<void()> &body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

bool load(AsbFile &asb, const std::vector<uint8_t> &image)
{
    // Hands Load the vector's bytes and length. The damaged-image test calls Load directly
    // instead, so that stderr is captured around the call.
    return asb.Load(image.data(), image.size());
}

// Two functions, a text shown with a speaker, a text with a newline and a
// quote, an empty text, and two strings with the same text.
AsbBuilder sample_script()
{
    // Strings get offsets from their lengths plus a NUL: "main" 0, "Hello" 5, "a\nb\"c" 11 (five
    // characters and a NUL), "" 17, "twice" 18, the second "twice" 24, and "helper" 30.
    AsbBuilder b;
    b.name = "sample";
    b.AddString("main");
    uint32_t hello = b.AddString("Hello");
    uint32_t tricky = b.AddString("a\nb\"c");
    b.AddString("");
    b.AddString("twice");
    b.AddString("twice");
    b.AddString("helper");

    AsbCode main;
    // Sets speaker 2, shows "Hello" and the escaped text, then calls function 1 (helper) with an
    // argument count of 0. AddFunction's numbers give main 0 parameters and 3 locals, read in the
    // same order as helper's checks below.
    main.speaker(2).show(hello).show(tricky).call(1, 0).ret();
    b.AddFunction("main", 0, 3, main.bytes);

    AsbCode helper;
    // Helper's code is built so that its exact bytes can be compared after loading. It is given 2
    // parameters and 2 locals.
    helper.pushv(0).pop(1).asgn(1, 300).ret();
    b.AddFunction("helper", 2, 2, helper.bytes);
    return b;
}

} // namespace

TEST(AsbFile, LoadGivesTheScriptAndSaveGivesTheSameBytes)
{
    // Load must keep each string's text and offset, escapes and the empty string included. Save
    // must then rebuild the builder's image byte for byte.
    AsbBuilder b = sample_script();
    std::vector<uint8_t> image = b.Build();

    AsbFile asb;
    ASSERT_TRUE(load(asb, image));

    EXPECT_EQ(asb.GetName(), "sample");
    ASSERT_EQ(asb.GetStrings().size(), 7u);
    EXPECT_EQ(asb.GetStrings()[2].str, "a\nb\"c");
    // 5 bytes for "main\0" plus 6 for "Hello\0" put the third string at 11.
    EXPECT_EQ(asb.GetStrings()[2].offset, 11u);
    EXPECT_EQ(asb.GetStrings()[3].str, "");
    EXPECT_EQ(asb.GetStrings()[3].offset, 17u);
    // 17 + 1 ("\0") + 6 + 6 (two "twice\0") puts "helper" at 30.
    EXPECT_EQ(asb.GetStrings()[6].offset, 30u);

    ASSERT_EQ(asb.GetFunctions().size(), 2u);
    const AsbFunction &helper = asb.GetFunctions()[1];
    EXPECT_EQ(helper.name, "helper");
    EXPECT_EQ(helper.num_params, 2u);
    EXPECT_EQ(helper.num_locals, 2u);
    // Code blocks are packed in table order, so helper's block starts where main's ends: its
    // offset equals the length of main's code.
    EXPECT_EQ(helper.code_offset, (uint32_t)b.functions[0].code.size());
    EXPECT_EQ(helper.code, b.functions[1].code);

    EXPECT_EQ(test::saved_image(asb), image);
}

TEST(AsbFile, EmptyScriptSavesAsHeaderOnly)
{
    // With no strings and no functions, every area begins at the end of the 0x44-byte header. That
    // also makes the file size 0x44.
    AsbBuilder b;
    b.name = "empty";
    AsbFile asb;
    ASSERT_TRUE(load(asb, b.Build()));
    EXPECT_EQ(asb.GetName(), "empty");
    EXPECT_TRUE(asb.GetStrings().empty());
    EXPECT_TRUE(asb.GetFunctions().empty());

    std::vector<uint8_t> image = test::saved_image(asb);
    ASSERT_EQ(image.size(), 0x44u);
    EXPECT_EQ(get32(image, asb::FUNCS_OFFSET), 0x44u);
    EXPECT_EQ(get32(image, asb::NUM_FUNCS), 0u);
    EXPECT_EQ(get32(image, asb::CODE_OFFSET), 0x44u);
    EXPECT_EQ(get32(image, asb::CODE_SIZE), 0u);
    EXPECT_EQ(get32(image, asb::STRINGS_OFFSET), 0x44u);
    EXPECT_EQ(get32(image, asb::STRINGS_SIZE), 0u);
    EXPECT_EQ(get32(image, asb::FILE_SIZE), 0x44u);
    // The name is stored NUL-terminated in the header's name field. The six bytes compared are
    // "empty" and its terminator.
    EXPECT_EQ(std::string((const char *)&image[asb::NAME], 6), std::string("empty\0", 6));
}

TEST(AsbFile, CodeAreaIsPaddedToFourBytesBeforeTheStrings)
{
    // For each code size, the padding is the count of zero bytes that brings the code area to a
    // multiple of 4. For example, 5 bytes take 3 and 8 bytes take none.
    struct Case
    {
        size_t code_size;
        uint32_t padding;
    };
    for (Case c : {Case{5, 3}, Case{8, 0}, Case{6, 2}, Case{7, 1}})
    {
        SCOPED_TRACE(c.code_size);
        AsbBuilder b;
        b.name = "pad";
        b.AddFunction("f", 0, 0, std::vector<uint8_t>(c.code_size, 0x00));

        AsbFile asb;
        ASSERT_TRUE(load(asb, b.Build()));
        std::vector<uint8_t> image = test::saved_image(asb);
        // The single function's code starts after the header and its one 20-byte function record.
        const uint32_t code_start = 0x44 + 20;
        EXPECT_EQ(get32(image, asb::CODE_SIZE), c.code_size);
        EXPECT_EQ(get32(image, asb::STRINGS_OFFSET), code_start + c.code_size + c.padding);
        for (uint32_t i = 0; i < c.padding; i++)
            EXPECT_EQ(image[code_start + c.code_size + i], 0);
        // The string area holds only "f" and its NUL, which accounts for the final 2 bytes.
        EXPECT_EQ(image.size(), code_start + c.code_size + c.padding + 2);
        // The stored file size must equal the real length of the saved image.
        EXPECT_EQ(get32(image, asb::FILE_SIZE), image.size());
    }
}

TEST(AsbFile, SaveWritesTrueSizesAndZeroReservedFields)
{
    // Load does not check the reserved words or the stored code and file sizes. Save recomputes
    // the sizes and zeroes the reserved words, so the damaged image saves as the clean one.
    std::vector<uint8_t> clean = sample_script().Build();
    std::vector<uint8_t> dirty = clean;
    put32(dirty, asb::RESERVED_00, 0x11111111);
    put32(dirty, asb::CODE_SIZE, 0x22222222);
    put32(dirty, asb::FILE_SIZE, 0x33333333);
    put32(dirty, asb::RESERVED_40, 0x44444444);

    AsbFile asb;
    ASSERT_TRUE(load(asb, dirty));
    EXPECT_EQ(test::saved_image(asb), clean);
}

TEST(AsbFile, NameFieldWithoutNulGivesA32ByteNameThatSaveRefuses)
{
    AsbBuilder b;
    // All 32 bytes are name characters, so the field holds no terminator. Load reads the full 32
    // bytes as the name.
    b.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"; // fills the whole field
    b.AddFunction("f", 0, 0, AsbCode().ret().bytes);

    AsbFile asb;
    ASSERT_TRUE(load(asb, b.Build()));
    EXPECT_EQ(asb.GetName(), b.name);

    // The starting value 12345 shows that a refused Save leaves *size untouched and returns
    // nullptr.
    uint64_t size = 12345;
    uint8_t *buf = nullptr;
    std::string err = capture_errors([&] { buf = asb.Save(&size); });
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 12345u);
    EXPECT_EQ(err, SAVE + ": Script name \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\" is too long: 32 bytes, at most 31 "
                          "fit in the header.\n");
}

TEST(AsbFile, NameOf31BytesIsSaved)
{
    AsbBuilder b;
    // 31 characters plus the NUL exactly fill the 32-byte field, so this is the longest name that
    // saves back unchanged.
    b.name = std::string(31, 'n');
    AsbFile asb;
    std::vector<uint8_t> image = b.Build();
    ASSERT_TRUE(load(asb, image));
    EXPECT_EQ(test::saved_image(asb), image);
}

TEST(AsbFile, FunctionNamedBySecondOfEqualStringsIsSavedWithTheFirst)
{
    AsbBuilder b = sample_script();
    // The builder names this third function with the first "twice" string, because no new string
    // is added: the count stays at 7.
    b.AddFunction("twice", 0, 0, AsbCode().ret().bytes);
    std::vector<uint8_t> image = b.Build();
    // Offset of the third function record: the header, then two records before it.
    const size_t record = asb::HEADER_SIZE + 2 * asb::FUNC_DEF_SIZE;
    const uint32_t first = b.StringOffset("twice");
    // "twice" plus its NUL is 6 bytes, so the second copy starts 6 bytes after the first.
    const uint32_t second = first + 6;
    ASSERT_EQ(get32(image, record + asb::DEF_NAME_OFFSET), first);

    std::vector<uint8_t> named_by_second = image;
    put32(named_by_second, record + asb::DEF_NAME_OFFSET, second);

    AsbFile asb;
    // Load accepts a name pointing at the second copy and resolves it to the text "twice". Save
    // writes the offset of the first string with that text, so the result equals the builder's
    // image.
    ASSERT_TRUE(load(asb, named_by_second));
    ASSERT_EQ(asb.GetStrings().size(), 7u);
    EXPECT_EQ(asb.GetStrings()[4].str, "twice");
    EXPECT_EQ(asb.GetStrings()[5].str, "twice");
    EXPECT_EQ(asb.GetFunctions()[2].name, "twice");
    EXPECT_EQ(test::saved_image(asb), image);
}

TEST(AsbFile, SaveRefusesCodeBlocksThatAreNotPackedInTableOrder)
{
    // The builder lays "one" (nop, ret) at code offset 0 and "two" (ret, ret) at 2, in table
    // order.
    AsbBuilder b;
    b.name = "swapped";
    b.AddFunction("one", 0, 0, AsbCode().nop().ret().bytes);
    b.AddFunction("two", 0, 0, AsbCode().ret().ret().bytes);
    std::vector<uint8_t> image = b.Build();
    // The second block comes first in the code area.
    put32(image, asb::HEADER_SIZE + asb::DEF_CODE_OFFSET, 2);
    // Code offsets in the records are relative to the code area. Swapping them makes each function
    // read the other's bytes.
    put32(image, asb::HEADER_SIZE + asb::FUNC_DEF_SIZE + asb::DEF_CODE_OFFSET, 0);

    AsbFile asb;
    ASSERT_TRUE(load(asb, image));
    // 0x2B is ret and 0x00 is nop in the instruction table. Function 0 now holds two's code.
    EXPECT_EQ(asb.GetFunctions()[0].code, (std::vector<uint8_t>{0x2B, 0x2B}));
    EXPECT_EQ(asb.GetFunctions()[1].code, (std::vector<uint8_t>{0x00, 0x2B}));

    uint64_t size = 0;
    uint8_t *buf = nullptr;
    // Save rebuilds the code area by writing blocks in table order. A loaded offset that differs
    // from the running total of earlier sizes is refused rather than silently moved.
    std::string err = capture_errors([&] { buf = asb.Save(&size); });
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(err, SAVE + ": Function one starts at code address 0x2, but written in table order its code would "
                          "start at 0x0.\n");
}

TEST(AsbFile, LookupsFindTheFirstMatch)
{
    AsbBuilder b;
    b.name = "lookups";
    // Each offset is the sum of the earlier lengths plus their NULs: 0, 2, 5, 7.
    b.AddString("a");      // 0
    b.AddString("bb");     // 2
    b.AddString("a");      // 5
    b.AddString("main");   // 7
    b.AddFunction("main", 0, 0, AsbCode().ret().bytes);
    b.AddFunction("main", 0, 0, AsbCode().ret().bytes);

    AsbFile asb;
    ASSERT_TRUE(load(asb, b.Build()));

    std::string text = "unchanged";
    // GetString matches only an offset that starts a string, and it picks the string at that exact
    // offset. The second "a" at 5 is found there too.
    EXPECT_TRUE(asb.GetString(5, text));
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(asb.GetString(2, text));
    EXPECT_EQ(text, "bb");
    text = "unchanged";
    // A failed lookup leaves the output string as it was, which "unchanged" shows across both
    // misses.
    EXPECT_FALSE(asb.GetString(3, text)); // inside "bb"
    EXPECT_FALSE(asb.GetString(12, text)); // past the table
    EXPECT_EQ(text, "unchanged");

    EXPECT_TRUE(asb.GetNonFuncString(0, text));
    EXPECT_EQ(text, "a");
    text = "unchanged";
    // "main" at offset 7 names a function, so GetNonFuncString refuses it even though GetString
    // would find it.
    EXPECT_FALSE(asb.GetNonFuncString(7, text)); // the name of a function
    EXPECT_EQ(text, "unchanged");

    // FindString returns the offset of the first string whose text matches exactly, so "a" gives
    // 0, not 5.
    EXPECT_EQ(asb.FindString("a"), 0u);
    EXPECT_EQ(asb.FindString("main"), 7u);
    EXPECT_EQ(asb.FindString("A"), 0xFFFFFFFFu);
    // No empty string was added, so the empty text is not found either. Misses return 0xFFFFFFFF.
    EXPECT_EQ(asb.FindString(""), 0xFFFFFFFFu);

    // GetFunctionIdx needs an exact, case-sensitive name and returns the first of the duplicate
    // names.
    EXPECT_EQ(asb.GetFunctionIdx("main"), 0u);
    EXPECT_EQ(asb.GetFunctionIdx("mai"), 0xFFFFFFFFu);

    // FindFunc takes a table index. It returns the record's address within the table, or nullptr
    // past the end.
    ASSERT_NE(asb.FindFunc(1), nullptr);
    EXPECT_EQ(asb.FindFunc(1), &asb.GetFunctions()[1]);
    EXPECT_EQ(asb.FindFunc(2), nullptr);
}

TEST(AsbFile, LoadReplacesEarlierContents)
{
    AsbFile asb;
    ASSERT_TRUE(load(asb, sample_script().Build()));
    AsbBuilder b;
    b.name = "other";
    b.AddFunction("x", 0, 0, AsbCode().ret().bytes);
    // A second Load on the same object must drop the first script's name, strings and functions.
    // The lookups below show nothing from sample_script survives.
    ASSERT_TRUE(load(asb, b.Build()));
    EXPECT_EQ(asb.GetName(), "other");
    EXPECT_EQ(asb.GetStrings().size(), 1u);
    EXPECT_EQ(asb.GetFunctions().size(), 1u);
    EXPECT_EQ(asb.FindString("Hello"), 0xFFFFFFFFu);
    EXPECT_EQ(asb.GetFunctionIdx("main"), 0xFFFFFFFFu);
}

TEST(AsbFile, DamagedImagesFailWithTheirMessage)
{
    // Every case damages a fresh copy of this image. Each case must fail with exactly one message.
    const std::vector<uint8_t> base = sample_script().Build();
    const uint32_t strings_offset = get32(base, asb::STRINGS_OFFSET);
    const uint32_t strings_size = get32(base, asb::STRINGS_SIZE);
    // rec0 and rec1 are the offsets of the two function records that follow the header.
    const size_t rec0 = asb::HEADER_SIZE;
    const size_t rec1 = asb::HEADER_SIZE + asb::FUNC_DEF_SIZE;

    struct Case
    {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        std::string message;
    };
    // "wraps around" sets a size whose 32-bit sum with the table offset overflows, to 4, and that
    // must still be caught. "just misses the end" places the two 20-byte records 39 bytes before
    // the end, one byte short.
    const std::vector<Case> cases = {
        {"empty image", [](std::vector<uint8_t> &im) { im.clear(); }, "Failed to read header."},
        {"header cut short", [](std::vector<uint8_t> &im) { im.resize(0x43); }, "Failed to read header."},
        {"string table past the end",
         [](std::vector<uint8_t> &im) { put32(im, asb::STRINGS_OFFSET, (uint32_t)im.size() + 1); },
         "Premature end of file."},
        {"string table ends inside a string",
         [&](std::vector<uint8_t> &im) { put32(im, asb::STRINGS_SIZE, strings_size - 2); },
         "Failed to read a string."},
        {"string table size past the end",
         [&](std::vector<uint8_t> &im) { put32(im, asb::STRINGS_SIZE, strings_size + 1); },
         "Failed to read a string."},
        {"string table size wraps around",
         [&](std::vector<uint8_t> &im) { put32(im, asb::STRINGS_SIZE, 0xFFFFFFFF - strings_offset + 5); },
         "Failed to read a string."},
        {"last string without its NUL",
         [&](std::vector<uint8_t> &im) {
             // The strings are last in the image, so this drops the NUL of "helper". Shrinking the
             // stored size by one keeps the table inside the data, which leaves the missing
             // terminator as the only fault.
             im.pop_back();
             put32(im, asb::STRINGS_SIZE, strings_size - 1);
         },
         "Failed to read a string."},
        {"function table past the end",
         [](std::vector<uint8_t> &im) { put32(im, asb::FUNCS_OFFSET, (uint32_t)im.size() + 1); },
         "Premature end of file (2)."},
        {"function count past the end",
         [](std::vector<uint8_t> &im) { put32(im, asb::NUM_FUNCS, 0x10000000); },
         "Failed to read functions definitions."},
        {"function count all ones",
         [](std::vector<uint8_t> &im) { put32(im, asb::NUM_FUNCS, 0xFFFFFFFF); },
         "Failed to read functions definitions."},
        {"function table that just misses the end",
         [](std::vector<uint8_t> &im) { put32(im, asb::FUNCS_OFFSET, (uint32_t)im.size() - 39); },
         "Failed to read functions definitions."},
        {"name inside a string",
         [=](std::vector<uint8_t> &im) { put32(im, rec0 + asb::DEF_NAME_OFFSET, 1); },
         "Failed to get function 0 name."},
        {"name past the string table",
         [=](std::vector<uint8_t> &im) { put32(im, rec1 + asb::DEF_NAME_OFFSET, 0x01000000); },
         "Failed to get function 1 name."},
        {"code start past the end",
         [=](std::vector<uint8_t> &im) { put32(im, rec1 + asb::DEF_CODE_OFFSET, (uint32_t)im.size()); },
         "Failed to seek to code start (function helper)."},
        {"code start wraps around",
         [=](std::vector<uint8_t> &im) {
             // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would land inside the header.
             // Load must report the seek failure instead.
             put32(im, asb::CODE_OFFSET, 0xFFFFFFF0);
             put32(im, rec0 + asb::DEF_CODE_OFFSET, 0x20);
         },
         "Failed to seek to code start (function main)."},
        {"code size past the end",
         [=](std::vector<uint8_t> &im) {
             // start is helper's absolute code position, the area offset plus its relative offset.
             // The new size then ends one byte past the image.
             uint32_t start = get32(im, asb::CODE_OFFSET) + get32(im, rec1 + asb::DEF_CODE_OFFSET);
             put32(im, rec1 + asb::DEF_CODE_SIZE, (uint32_t)im.size() - start + 1);
         },
         "Failed to read function helper."},
        {"code size all ones",
         [=](std::vector<uint8_t> &im) { put32(im, rec0 + asb::DEF_CODE_SIZE, 0xFFFFFFFF); },
         "Failed to read function main."},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = base;
        c.damage(image);
        // Each case uses a new AsbFile, so no message comes from state left over from an earlier
        // case.
        AsbFile asb;
        bool ok = true;
        std::string err = capture_errors([&] { ok = asb.Load(image.data(), image.size()); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, LOAD + ": " + c.message + "\n");
    }
}

TEST(AsbFile, CodeBlockEndingExactlyAtTheEndOfTheDataLoads)
{
    AsbBuilder b;
    b.name = "tail";
    b.AddFunction("f", 0, 0, AsbCode().nop().ret().bytes);
    std::vector<uint8_t> image = b.Build();
    // Place the block in the last two bytes of the image (the "f" string and its NUL).
    std::vector<uint8_t> moved = image;
    // The record's code offset is relative to the code area. Subtracting code_offset makes the
    // block cover the image's last two bytes.
    uint32_t code_offset = get32(moved, asb::CODE_OFFSET);
    put32(moved, asb::HEADER_SIZE + asb::DEF_CODE_OFFSET, (uint32_t)moved.size() - 2 - code_offset);

    AsbFile asb;
    // The end check must accept a block whose end equals the data size exactly.
    ASSERT_TRUE(load(asb, moved));
    EXPECT_EQ(asb.GetFunctions()[0].code, (std::vector<uint8_t>{'f', 0}));
}

// The tables keep their indexes in step with what they hold: a refused name
// adds nothing, and a cleared table forgets everything.
TEST(AsbFile, StringTableGivesOffsetsAndKeepsNamesInStep)
{
    AsbStringTable t;
    const std::string a = "str_a", b = "str_b";
    // The second argument names the string. A name already in use makes Add return NAME_TAKEN and
    // add nothing.
    EXPECT_EQ(t.Add("one", &a), AsbStringTable::ADDED);
    EXPECT_EQ(t.Add(""), AsbStringTable::ADDED);
    EXPECT_EQ(t.Add("two", &a), AsbStringTable::NAME_TAKEN);
    EXPECT_EQ(t.Add("one", &b), AsbStringTable::ADDED);

    ASSERT_EQ(t.Count(), 3u);
    // "one\0" is 4 bytes, so "" sits at 4. The refused Add reserves no space, so the second "one"
    // is at 5, not 8.
    EXPECT_EQ(t.All()[1].offset, 4u);
    EXPECT_EQ(t.All()[2].offset, 5u);
    EXPECT_EQ(t.OffsetOf("one"), 0u);       // the first of equal texts
    EXPECT_EQ(t.OffsetOf("two"), ASB_NOT_FOUND);
    // Named finds a string by the name given when it was added, independent of its text.
    ASSERT_NE(t.Named(b), nullptr);
    EXPECT_EQ(t.Named(b)->offset, 5u);
    EXPECT_EQ(t.Named(a)->str, "one");
    ASSERT_NE(t.AtOffset(4), nullptr);
    EXPECT_EQ(t.AtOffset(4)->str, "");
    // AtOffset, like the file's lookups, matches only the first byte of a string.
    EXPECT_EQ(t.AtOffset(1), nullptr);

    // Clear empties the texts, the offsets and the name index. The next Add therefore starts again
    // at offset 0 and may reuse name a.
    t.Clear();
    EXPECT_TRUE(t.Empty());
    EXPECT_EQ(t.Named(a), nullptr);
    EXPECT_EQ(t.OffsetOf("one"), ASB_NOT_FOUND);
    EXPECT_EQ(t.Add("again", &a), AsbStringTable::ADDED);
    EXPECT_EQ(t.All()[0].offset, 0u);

    AsbFunctionTable f;
    AsbFunction fn;
    fn.name = "main";
    // The function table allows duplicate names. Add returns the new record's index, and IndexOf
    // gives the first.
    EXPECT_EQ(f.Add(fn), 0u);
    EXPECT_EQ(f.Add(fn), 1u);
    EXPECT_EQ(f.IndexOf("main"), 0u);
    // Code and SetNumLocals change a record in place through its index. The bracket operator reads
    // the record back.
    f.Code(1).push_back(0x2B);
    f.SetNumLocals(1, 3);
    EXPECT_EQ(f[1].code.size(), 1u);
    EXPECT_EQ(f[1].num_locals, 3u);
    f.Clear();
    // Clear also forgets the name index, so the old name is no longer found.
    EXPECT_EQ(f.IndexOf("main"), ASB_NOT_FOUND);
}
