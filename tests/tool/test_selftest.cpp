// The round-trip self-tests, each run over a small folder of files that the
// system's own writers made, and once over a file laid out otherwise.
#include <gtest/gtest.h>

#include "AsbFile.h"
#include "asb_builder.h"
#include "eboot_image.h"
#include "selftest.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// A small script as the builder lays it out: two functions, texts and a call.
test::AsbBuilder small_script(const std::string &name)
{
    test::AsbBuilder b;
    b.name = name;
    uint32_t hello = b.AddString("hello");
    b.AddString("second");
    test::AsbCode main_code;
    main_code.show(hello).call(1, 0).ret();
    b.AddFunction("main", 0, 1, main_code.bytes);
    test::AsbCode helper;
    helper.pushc(3).pop(0).ret();
    b.AddFunction("helper", 0, 1, helper.bytes);
    return b;
}

// The image that the script saver writes for the builder's script.
std::vector<uint8_t> saved_script(const std::string &name)
{
    std::vector<uint8_t> image = small_script(name).Build();
    AsbFile asb;
    EXPECT_TRUE(asb.Load(image.data(), image.size()));
    uint64_t size = 0;
    uint8_t *buf = asb.Save(&size);
    EXPECT_NE(buf, nullptr);
    std::vector<uint8_t> out(buf, buf + size);
    delete[] buf;
    return out;
}

// The same script with a header field that the saver always writes as 0.
std::vector<uint8_t> odd_script(const std::string &name)
{
    std::vector<uint8_t> image = saved_script(name);
    test::put32(image, test::asb::RESERVED_00, 1);
    return image;
}

std::string processing(const std::string &path)
{
    return "Processing file " + path + "\n";
}

bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class SelfTest : public test::InTempDir
{
};

} // namespace

TEST_F(SelfTest, ScriptsWrittenByTheSystemSaveToTheSameBytes)
{
    test::write_file("in/a.asb", saved_script("a"));
    test::write_file("in/sub/b.asb", saved_script("b"));
    // Passed over: other letter case, other suffix.
    test::write_file("in/C.ASB", odd_script("c"));
    test::write_file("in/d.asbasm", "not a script");

    CaptureStderr();
    EXPECT_TRUE(all_asb_save("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.asb") + processing("in/sub/b.asb"));
    // The scratch file in the current folder holds the last script saved.
    EXPECT_EQ(test::read_file("test.asb"), test::read_file("in/sub/b.asb"));
}

TEST_F(SelfTest, AScriptLaidOutOtherwiseFailsTheComparisonAndEndsTheWalk)
{
    test::write_file("in/a.asb", odd_script("a"));
    test::write_file("in/b.asb", saved_script("b"));

    CaptureStderr();
    EXPECT_FALSE(all_asb_save("in"));
    EXPECT_EQ(GetCapturedStderr(), processing("in/a.asb") + "Comparison failed.\n");
    const std::vector<uint8_t> resaved = saved_script("a");
    EXPECT_EQ(test::read_file("test.asb"), std::string(resaved.begin(), resaved.end()));
}

TEST_F(SelfTest, ScriptLoadAndSaveFailures)
{
    test::write_file("in/a.asb", "too short");
    CaptureStderr();
    EXPECT_FALSE(all_asb_save("in"));
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("in/a.asb"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nLoad failed.\n")) << err;
    EXPECT_FALSE(test::exists("test.asb"));

    // The scratch file cannot be written where a folder stands.
    test::write_file("in/a.asb", saved_script("a"));
    test::write_file("test.asb/keep", "");
    CaptureStderr();
    EXPECT_FALSE(asb_save_visitor("in/a.asb", false, nullptr));
    err = GetCapturedStderr();
    EXPECT_EQ(err.rfind(processing("in/a.asb"), 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nSave failed.\n")) << err;
}

TEST_F(SelfTest, TestVisitorNamesTexturesOfAnyLetterCase)
{
    const struct
    {
        const char *path;
        const char *line;
    } cases[] = {
        {"x.GXT", "file = textures/x.GXT, data/campus/event/evpic/x.GXT\n"},
        {"x.gxt", "file = textures/x.gxt, data/campus/event/evpic/x.gxt\n"},
        {"a/b/Pic.Gxt", "file = textures/Pic.Gxt, data/campus/event/evpic/Pic.Gxt\n"},
        {"x.gxt.bak", ""},
        {"gxt", ""},
    };
    for (const auto &c : cases)
    {
        CaptureStderr();
        EXPECT_TRUE(test_visitor(c.path, false, nullptr)) << c.path;
        EXPECT_EQ(GetCapturedStderr(), c.line) << c.path;
    }
}

TEST_F(SelfTest, ExecutableDecodedAndWrittenBackByTheOutsidePrograms)
{
    // The decoder writes the image at PATH.elf, the injector copies the
    // image into the executable.
    test::write_file("fixture.elf", test::eboot::image(test::eboot::VERSION_AT + 8));
    test::write_script("external_programs/vita-unmake-fself.exe", "cp fixture.elf \"$1.elf\"\n");
    test::write_script("external_programs/vita-elf-inject.exe", "cp \"$2\" \"$1\"\n");
    test::write_file("eboot.bin", "signed executable");

    CaptureStderr();
    eboot_save_test("eboot.bin", "copy.bin");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(test::read_file("copy.bin"), test::eboot::image(test::eboot::VERSION_AT + 8));
    EXPECT_EQ(test::read_file("eboot.bin"), "signed executable");
    // The image goes with the patcher.
    EXPECT_FALSE(test::exists("eboot.bin.elf"));
}

TEST_F(SelfTest, ExecutableLoadAndSaveFailures)
{
    test::write_file("fixture.elf", test::eboot::image(test::eboot::VERSION_AT + 8));
    test::write_file("eboot.bin", "signed executable");

    // No decoder.
    CaptureStderr();
    eboot_save_test("eboot.bin", "copy.bin");
    std::string err = GetCapturedStderr();
    EXPECT_TRUE(ends_with(err, "\nLoad failed.\n")) << err;
    EXPECT_FALSE(test::exists("copy.bin"));

    // A decoder but an injector that fails.
    test::write_script("external_programs/vita-unmake-fself.exe", "cp fixture.elf \"$1.elf\"\n");
    test::write_script("external_programs/vita-elf-inject.exe", "exit 1\n");
    CaptureStderr();
    eboot_save_test("eboot.bin", "copy.bin");
    err = GetCapturedStderr();
    EXPECT_TRUE(ends_with(err, "\nSave failed.\n")) << err;
    EXPECT_EQ(err.find("Load failed."), std::string::npos) << err;
}
