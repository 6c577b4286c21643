/*
 * Tests for patching the game executable through external programs. LoadFromFile runs a decoder on
 * the executable, expects the decoded image at the executable's path plus ".elf" and checks fixed
 * version bytes in it. SetVar writes named values into that image at the offsets and sizes that
 * zk_strings gives. SaveToFile copies the executable to the output and runs an injector with the
 * output and the image. The fixture swaps both programs for shell scripts that record their
 * arguments, so each test checks both the command lines and the bytes. SetVar needs a loaded
 * image, and Reset or destruction deletes that image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "Utils.h"
#include "ZKEboot.h"
#include "test_util.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Error messages start with this signature, then ": " and the text, and end in a newline.
const char LOAD_FN[] = "virtual bool ZKEboot::LoadFromFile(const string&, bool)";
const char SAVE_FN[] = "virtual bool ZKEboot::SaveToFile(const string&, bool, bool)";

// The highest variable, RESTORE_DEFAULT2, ends at 0x6E9EC4 + 24 = 0x6E9EDC, so its terminating NUL
// and one byte after it still fit.
const size_t IMAGE_SIZE = 0x6E9EDE;
// LoadFromFile rejects an image unless these eight bytes sit at this offset.
const size_t VERSION_AT = 0x10070;
const uint8_t VERSION[8] = {0x48, 0x42, 0x8B, 0xE5, 0x6A, 0x03, 0x00, 0x0A};
// A byte that still holds this filler after a write shows that the write stayed inside its range.
const uint8_t BACKGROUND = 0xCC;

const char EBOOT[] = "game_data/eboot.bin";
// The decoder must leave its image at this path, which is EBOOT with ".elf" added.
const char ELF[] = "game_data/eboot.bin.elf";
const char EBOOT_BYTES[] = "signed executable container";
// The output's folders don't exist yet, so a save can only reach it when its last argument is true
// (see CopyFailure).
const char OUTPUT[] = "output/TLXB60473/eboot.bin";

// One expected row of zk_strings.
struct Row
{
    const char *name;
    // A one-byte number parsed from the value, not text.
    bool is_integer;
    uint64_t offset;
    // For text, the most bytes a value may have; a NUL follows, so a write can touch size + 1
    // bytes.
    uint64_t size;
};

// The variables as the game version lays them out.
const Row ROWS[] = {
    {"KEY_CONFIG", false, 0x6E9DA4, 21},       {"SOUND_SETTINGS", false, 0x6E9DBC, 18},
    {"TITLE_RETURN", false, 0x6E9DD0, 21},     {"RESTORE_DEFAULT1", false, 0x6E9910, 24},
    {"RESTORE_DEFAULT2", false, 0x6E9EC4, 24}, {"CAMERA_CONTROL", false, 0x6E9844, 15},
    {"CAMERA_ROTDIR", false, 0x6E9854, 21},    {"VELKORN_USE", false, 0x6E986C, 24},
    {"ATTACK", false, 0x6E9888, 12},           {"SPECIAL_MAGIC", false, 0x6E9898, 27},
    {"JUMP", false, 0x6E98B4, 12},             {"DASH_STEP", false, 0x6E98C4, 25},
    {"LOCK_ON_OFF", false, 0x6E98E0, 22},      {"CAMERA_RESET", false, 0x6E98F8, 21},
    {"DIRECTIONAL_KEY", false, 0x6E992C, 12},  {"NORMAL", false, 0x6E993C, 12},
    {"RIGHT_STICK", false, 0x6E9954, 18},      {"LEFT_RIGHT_REV", false, 0x6E9968, 12},
    {"UP_DOWN_REV", false, 0x6E9978, 12},      {"ALL_REV", false, 0x6E9988, 18},
    {"DKEY_DOWN", false, 0x6E999C, 15},        {"DKEY_UP", false, 0x6E99AC, 15},
    {"RIGHT_STICK_DOWN", false, 0x6E99BC, 21}, {"RIGHT_STICK_UP", false, 0x6E99D4, 21},
    {"CHOOSE_PLAYER", false, 0x6D4DA8, 21},    {"CHOOSE_PARTNER", false, 0x6D4DC0, 21},
    {"START_STAGE", false, 0x6D4DD8, 18},      {"TIME_SCORE", false, 0x6D44A0, 18},
    {"HIT_POINT_SCORE", false, 0x6D44B4, 30},  {"TOTAL_SCORE", false, 0x6D44D4, 21},
    {"TOTAL_DEFEATED", false, 0x6D44EC, 24},   {"EARNED_EXPERIENCE", false, 0x6D4508, 15},
    {"LEVEL_N", false, 0x6D214C, 11},          {"SPECIAL_MAGIC_STATUS", false, 0x6DCED0, 27},
    {"SUPPORT_SKILL", false, 0x6DD4B0, 21},    {"LANGUAGE_CODE", true, 0x315268, 1},
};

// A working folder with the game's executable, a fixture image and
// stand-in decoder and injector programs that do what the real ones do.
class Patcher : public test::InTempDir
{
protected:
    // Every test starts from the same files in its temporary folder, given by relative paths.
    void SetUp() override
    {
        test::write_file(EBOOT, EBOOT_BYTES);
        // Tests rewrite fixture.elf to change the image that the next load sees.
        write_image("fixture.elf", IMAGE_SIZE);
        // The decoder writes the image at PATH.elf; the injector copies the
        // image into the executable. Both record their arguments.
        test::write_script("decoder.sh", "printf '[%s]\\n' \"$@\" > decoder_args.txt\ncp fixture.elf \"$1.elf\"\n");
        // Copies $2 (the image) onto $1 (the output), so the output's bytes equal the saved image.
        test::write_script("injector.sh", "printf '[%s]\\n' \"$@\" > injector_args.txt\ncp \"$2\" \"$1\"\n");
        // Records its arguments, then fails.
        test::write_script("failing.sh", "printf '[%s]\\n' \"$@\" > failing_args.txt\nexit 1\n");
        // Succeeds but writes no image, so a load that uses it must still fail.
        test::write_script("silent.sh", "exit 0\n");
        eboot.SetDecoder("decoder.sh");
        eboot.SetInjector("injector.sh");
    }

    // The version bytes go in only when the image is at least VERSION_AT + 8 bytes long; shorter
    // images fail the version check.
    static std::string image(size_t size)
    {
        std::string img(size, (char)BACKGROUND);
        if (size >= VERSION_AT + 8)
            img.replace(VERSION_AT, 8, (const char *)VERSION, 8);
        return img;
    }

    static void write_image(const std::string &path, size_t size)
    {
        test::write_file(path, image(size));
    }

    // The image after the injector copied it into the output.
    std::string saved()
    {
        // Shows errors and passes true as the last argument, so the output's folder can be
        // created; both success and an empty stderr are required.
        CaptureStderr();
        bool ok = eboot.SaveToFile(OUTPUT, true, true);
        std::string err = GetCapturedStderr();
        EXPECT_TRUE(ok) << err;
        EXPECT_EQ(err, "");
        return test::read_file(OUTPUT);
    }

    // Its destruction deletes the image it loaded.
    ZKEboot eboot;
};

} // namespace

TEST(VariableTable, RowsNamesAndFits)
{
    // 36 is also the number of ROWS and their names are distinct, so with every row found the
    // table holds exactly these variables.
    ASSERT_EQ(zk_strings.size(), 36u);
    for (const Row &r : ROWS)
    {
        auto it = zk_strings.find(r.name);
        ASSERT_NE(it, zk_strings.end()) << r.name;
        EXPECT_EQ(it->second.offset, r.offset) << r.name;
        EXPECT_EQ(it->second.size, r.size) << r.name;
        EXPECT_EQ(it->second.is_integer, r.is_integer) << r.name;
    }

    // Aligned, and a text of the full size with its NUL stays in its own place.
    std::vector<Row> sorted(std::begin(ROWS), std::end(ROWS));
    // Sorted by offset so that each variable can be checked against its next neighbour.
    std::sort(sorted.begin(), sorted.end(), [](const Row &a, const Row &b) { return a.offset < b.offset; });
    for (size_t i = 0; i < sorted.size(); i++)
    {
        EXPECT_EQ(sorted[i].offset % 4, 0u) << sorted[i].name;
        if (i + 1 < sorted.size())
        {
            // Example: KEY_CONFIG's NUL lies at 0x6E9DA4 + 21 = 0x6E9DB9, before SOUND_SETTINGS at
            // 0x6E9DBC.
            EXPECT_LE(sorted[i].offset + sorted[i].size + 1, sorted[i + 1].offset) << sorted[i].name;
        }
    }

    // VarExists needs no loaded image; names match exactly and with case.
    ZKEboot e;
    EXPECT_TRUE(e.VarExists("VELKORN_USE"));
    EXPECT_TRUE(e.VarExists("LANGUAGE_CODE"));
    EXPECT_TRUE(e.VarExists("KEY_CONFIG"));
    EXPECT_FALSE(e.VarExists("velkorn_use"));
    EXPECT_FALSE(e.VarExists("key_config"));
    EXPECT_FALSE(e.VarExists("LANGUAGE"));
    EXPECT_FALSE(e.VarExists(""));

    // HIT_POINT_SCORE has size 30: 30 bytes fit and 31 don't.
    EXPECT_TRUE(e.VarFits("HIT_POINT_SCORE", std::string(30, 'a')));
    EXPECT_FALSE(e.VarFits("HIT_POINT_SCORE", std::string(31, 'a')));
    EXPECT_TRUE(e.VarFits("LEVEL_N", std::string(11, 'a')));
    EXPECT_FALSE(e.VarFits("LEVEL_N", std::string(12, 'a')));
    // The integer variable takes a value of any length, since it stores only the parsed byte.
    EXPECT_TRUE(e.VarFits("LANGUAGE_CODE", std::string(100, '9')));
    EXPECT_FALSE(e.VarFits("level_n", "a"));
    // The length counts bytes.
    EXPECT_FALSE(e.VarFits("LEVEL_N", "\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82"));
}

TEST_F(Patcher, EveryTextVariableThroughSetVarAndTheImage)
{
    // The decoder gets the executable's path as its only argument.
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    EXPECT_EQ(test::read_file("decoder_args.txt"), "[game_data/eboot.bin]\n");

    // A short value: its bytes, one NUL, then "F" up to size bytes.
    for (const Row &r : ROWS)
    {
        if (!r.is_integer)
        {
            ASSERT_TRUE(eboot.SetVar(r.name, "abcde")) << r.name;
        }
    }
    std::string img = saved();
    ASSERT_EQ(img.size(), IMAGE_SIZE);
    for (const Row &r : ROWS)
    {
        if (r.is_integer)
            continue;
        // Example for ATTACK (size 12): "abcde", a NUL, then six 'F' bytes.
        std::string expected = "abcde" + std::string(1, '\0') + std::string(r.size - 6, 'F');
        EXPECT_EQ(img.substr(r.offset, r.size), expected) << r.name;
        // The filler on both sides shows that exactly size bytes were written.
        EXPECT_EQ((uint8_t)img[r.offset - 1], BACKGROUND) << r.name;
        EXPECT_EQ((uint8_t)img[r.offset + r.size], BACKGROUND) << r.name;
    }

    // A value of the full size writes size + 1 bytes; one more byte fails
    // and writes nothing.
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    // The load before this loop decodes a fresh image, so the earlier "abcde" values are gone.
    for (const Row &r : ROWS)
    {
        if (r.is_integer)
            continue;
        // size 'Z' bytes plus the NUL take the one gap byte that the table test guarantees.
        ASSERT_TRUE(eboot.SetVar(r.name, std::string(r.size, 'Z'))) << r.name;
        // The refused write leaves the 'Z' value in place, as the check below shows.
        ASSERT_FALSE(eboot.SetVar(r.name, std::string(r.size + 1, 'Y'))) << r.name;
    }
    img = saved();
    for (const Row &r : ROWS)
    {
        if (r.is_integer)
            continue;
        EXPECT_EQ(img.substr(r.offset, r.size + 1), std::string(r.size, 'Z') + std::string(1, '\0')) << r.name;
    }
    // Nothing else of the image changed.
    std::string expected = image(IMAGE_SIZE);
    // The expected image is rebuilt from the start; anything else that changed makes the
    // comparison fail.
    for (const Row &r : ROWS)
    {
        if (!r.is_integer)
            expected.replace(r.offset, r.size + 1, std::string(r.size, 'Z') + std::string(1, '\0'));
    }
    // EXPECT_TRUE on == keeps a failure from printing two images of about 7 MB.
    EXPECT_TRUE(img == expected);
    // The bytes are written as they are, counted in bytes.
    ASSERT_TRUE(eboot.SetVar("LEVEL_N", "\x82\xa0\x82\xa2"));
    img = saved();
    // LEVEL_N has 11 bytes: 4 value bytes, a NUL and six 'F' bytes.
    EXPECT_EQ(img.substr(0x6D214C, 11), std::string("\x82\xa0\x82\xa2\0FFFFFF", 11));
}

TEST_F(Patcher, IntegerValues)
{
    // Shown by the cases: decimal and a lowercase "0x" prefix parse, and the low byte is stored
    // (256 gives 0x00, -2 gives 0xFE); "031", "0X1F", "abc" and "" all give 0xFF.
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    struct Case
    {
        const char *value;
        uint8_t expected;
    } cases[] = {
        {"31", 0x1F}, {"0x1F", 0x1F}, {"0x1f", 0x1F}, {"0", 0x00},  {"-1", 0xFF},  {"031", 0xFF},
        {"0X1F", 0xFF}, {"abc", 0xFF}, {"", 0xFF},    {"256", 0x00}, {"-2", 0xFE},
    };
    for (const Case &c : cases)
    {
        // SetVar accepts every one of these values, the ones that don't parse included.
        ASSERT_TRUE(eboot.SetVar("LANGUAGE_CODE", c.value)) << c.value;
        std::string img = saved();
        // Only the one byte at the offset changes; both neighbours keep the filler.
        EXPECT_EQ((uint8_t)img[0x315268], c.expected) << c.value;
        EXPECT_EQ((uint8_t)img[0x315269], BACKGROUND) << c.value;
        EXPECT_EQ((uint8_t)img[0x315267], BACKGROUND) << c.value;
    }
}

TEST_F(Patcher, SetVarNeedsAnImageAndAKnownName)
{
    // Fails before any image is loaded.
    EXPECT_FALSE(eboot.SetVar("KEY_CONFIG", "a"));
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    CaptureStderr();
    EXPECT_FALSE(eboot.SetVar("key_config", "a"));
    // KEY_CONFIG has size 21, so 22 bytes are too many; both failures print nothing.
    EXPECT_FALSE(eboot.SetVar("KEY_CONFIG", std::string(22, 'a')));
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Patcher, VersionCheck)
{
    // One bit off at each of the eight bytes.
    for (int byte = 0; byte < 8; byte++)
    {
        std::string img = image(IMAGE_SIZE);
        // Flips bit 4 of one version byte at a time.
        img[VERSION_AT + byte] ^= 0x10;
        test::write_file("fixture.elf", img);
        {
            // The inner block ends this object's life before the existence check below.
            ZKEboot e;
            e.SetDecoder("decoder.sh");
            CaptureStderr();
            // The version message is printed even though errors are not asked for.
            EXPECT_FALSE(e.LoadFromFile(EBOOT, false));
            EXPECT_EQ(GetCapturedStderr(),
                      std::string(LOAD_FN) +
                          ": Invalid eboot. This is either not the Zenthorik eboot, or it wasn't decrypted properly "
                          "or it is a different version.\n");
            // A load that fails the version check leaves the image until Reset or destruction.
            EXPECT_TRUE(test::exists(ELF));
            EXPECT_FALSE(e.SetVar("KEY_CONFIG", "a"));
        }
        // Destruction deletes the image.
        EXPECT_FALSE(test::exists(ELF)) << byte;
    }

    // An image too short to hold the version bytes.
    write_image("fixture.elf", VERSION_AT + 7);
    CaptureStderr();
    // Seven bytes past VERSION_AT leave the last version byte missing.
    EXPECT_FALSE(eboot.LoadFromFile(EBOOT, false));
    EXPECT_NE(GetCapturedStderr().find("Invalid eboot"), std::string::npos);
    // Reset deletes the image just as destruction does.
    eboot.Reset();
    EXPECT_FALSE(test::exists(ELF));
}

TEST_F(Patcher, WritesStayInsideTheImage)
{
    // The image ends one byte before RESTORE_DEFAULT2's NUL would lie.
    write_image("fixture.elf", 0x6E9EC4 + 24);
    // The image is 0x6E9EC4 + 24 bytes long, so RESTORE_DEFAULT2 has room for its size but not for
    // its NUL byte.
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    // Refused even for a one-byte value, so the bound is offset + size + 1, whatever the value's
    // length.
    EXPECT_FALSE(eboot.SetVar("RESTORE_DEFAULT2", "a"));
    EXPECT_TRUE(eboot.SetVar("KEY_CONFIG", "a"));
    std::string img = saved();
    EXPECT_EQ(img.size(), 0x6E9EC4u + 24);
    // The refused write left RESTORE_DEFAULT2's bytes as filler.
    EXPECT_EQ(img.substr(0x6E9EC4), std::string(24, (char)BACKGROUND));
    // After a save the image is checked again.
    EXPECT_FALSE(eboot.SetVar("RESTORE_DEFAULT2", "a"));

    // An image holding the version bytes and nothing of the variables.
    write_image("fixture.elf", VERSION_AT + 8);
    // 0x10078 bytes pass the version check, but the lowest variable starts at 0x315268, so every
    // write is refused.
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    for (const Row &r : ROWS)
        EXPECT_FALSE(eboot.SetVar(r.name, "1")) << r.name;
    EXPECT_EQ(saved().size(), VERSION_AT + 8);
}

TEST_F(Patcher, DecoderNotSetMissingFailingOrLeavingNoImage)
{
    struct Case
    {
        const char *decoder;
        std::string message;
    } cases[] = {
        {"", std::string(LOAD_FN) + ": decoder not set.\n"},
        {"missing.sh", std::string(LOAD_FN) + ": decoder program \"missing.sh\" doesn't exist.\n"},
        {"failing.sh", std::string(LOAD_FN) + ": cannot run program \"failing.sh\" or it failed.\n"},
        {"silent.sh", std::string(LOAD_FN) + ": cannot run program \"silent.sh\" or it failed.\n"},
    };
    for (const Case &c : cases)
    {
        // The flag only controls whether the message is printed; the load fails either way.
        for (bool show : {false, true})
        {
            ZKEboot e;
            e.SetDecoder(c.decoder);
            CaptureStderr();
            EXPECT_FALSE(e.LoadFromFile(EBOOT, show)) << c.decoder;
            EXPECT_EQ(GetCapturedStderr(), show ? c.message : "") << c.decoder;
            // A failed load leaves nothing that SetVar can write to.
            EXPECT_FALSE(e.SetVar("KEY_CONFIG", "a"));
        }
    }
    // Nothing ran for the first two.
    EXPECT_EQ(test::read_file("failing_args.txt"), "[game_data/eboot.bin]\n");
    // decoder.sh never runs in this test, and neither the empty name nor "missing.sh" runs
    // anything.
    EXPECT_FALSE(test::exists("decoder_args.txt"));

    // A decoder that writes an image and then fails: its leftovers stay.
    test::write_script("half.sh", "cp fixture.elf \"$1.elf\"\nexit 2\n");
    {
        ZKEboot e;
        e.SetDecoder("half.sh");
        // half.sh writes an image and then exits with 2, so the load fails.
        EXPECT_FALSE(e.LoadFromFile(EBOOT, false));
    }
    // The destructor does not delete the image that a failed decoder run left.
    EXPECT_TRUE(test::exists(ELF));
    EXPECT_EQ(test::read_file(EBOOT), EBOOT_BYTES);
}

TEST_F(Patcher, AStaleImageIsNeverTakenForAFreshOne)
{
    // An image left by an earlier run, already patched.
    std::string stale = image(IMAGE_SIZE);
    // "OLD" and its NUL mark the stale image at KEY_CONFIG.
    stale.replace(0x6E9DA4, 4, "OLD");
    test::write_file(ELF, stale);

    CaptureStderr();
    eboot.SetDecoder("silent.sh");
    // silent.sh writes no image, and the stale one is removed before the decoder runs, so the load
    // fails instead of reading it.
    EXPECT_FALSE(eboot.LoadFromFile(EBOOT, true));
    EXPECT_EQ(GetCapturedStderr(), std::string(LOAD_FN) + ": cannot run program \"silent.sh\" or it failed.\n");
    EXPECT_FALSE(test::exists(ELF));

    // With a working decoder the fresh image is the one patched.
    test::write_file(ELF, stale);
    eboot.SetDecoder("decoder.sh");
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    // KEY_CONFIG holds filler, not "OLD", so the decoder's new image is the one saved.
    EXPECT_EQ(saved().substr(0x6E9DA4, 4), image(IMAGE_SIZE).substr(0x6E9DA4, 4));

    // A stale image that cannot be removed stops the load.
    eboot.Reset();
    // A folder with a file in it at the image's path cannot be removed, and the message ends with
    // the reason for that.
    mkdir(ELF, 0777);
    test::write_file(std::string(ELF) + "/inside", "x");
    CaptureStderr();
    EXPECT_FALSE(eboot.LoadFromFile(EBOOT, true));
    std::string err = GetCapturedStderr();
    EXPECT_TRUE(Utils::BeginsWith(err, std::string(LOAD_FN) + ": Cannot remove the old image \"" + ELF + "\": "))
        << err;
    EXPECT_EQ(test::read_file("decoder_args.txt"), "[game_data/eboot.bin]\n");
}

TEST_F(Patcher, InjectorCommandLineAndResult)
{
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    ASSERT_TRUE(eboot.SetVar("JUMP", "Hop"));
    std::string img = saved();
    // The injector gets the output path first and the image second.
    EXPECT_EQ(test::read_file("injector_args.txt"), "[output/TLXB60473/eboot.bin]\n[game_data/eboot.bin.elf]\n");
    // JUMP has 12 bytes: "Hop", a NUL and eight 'F' bytes.
    EXPECT_EQ(img.substr(0x6E98B4, 12), std::string("Hop\0FFFFFFFF", 12));
    // The output is another file, so the executable keeps its bytes.
    EXPECT_EQ(test::read_file(EBOOT), EBOOT_BYTES);
    // The image is open again and may be changed and saved again.
    ASSERT_TRUE(eboot.SetVar("JUMP", "Leap"));
    EXPECT_EQ(saved().substr(0x6E98B4, 5), std::string("Leap\0", 5));
    EXPECT_TRUE(test::exists(ELF));
    eboot.Reset();
    EXPECT_FALSE(test::exists(ELF));
}

TEST_F(Patcher, InjectorNotSetMissingOrFailing)
{
    struct Case
    {
        const char *injector;
        std::string message;
    } cases[] = {
        {"", std::string(SAVE_FN) + ": injector not set.\n"},
        {"missing.sh", std::string(SAVE_FN) + ": injector program \"missing.sh\" doesn't exist.\n"},
        {"failing.sh", std::string(SAVE_FN) + ": cannot run program \"failing.sh\" or it failed.\n"},
    };
    for (const Case &c : cases)
    {
        for (bool show : {false, true})
        {
            {
                ZKEboot e;
                e.SetDecoder("decoder.sh");
                e.SetInjector(c.injector);
                ASSERT_TRUE(e.LoadFromFile(EBOOT, true));
                ASSERT_TRUE(e.SetVar("ATTACK", "Hit"));
                CaptureStderr();
                // The image loads with errors shown, but this save passes the flag from the loop.
                EXPECT_FALSE(e.SaveToFile(OUTPUT, show, true)) << c.injector;
                EXPECT_EQ(GetCapturedStderr(), show ? c.message : "") << c.injector;
            }
            EXPECT_EQ(test::read_file(EBOOT), EBOOT_BYTES);
        }
    }
    // The file holds the arguments from the last run, the one with errors shown.
    EXPECT_EQ(test::read_file("failing_args.txt"), "[output/TLXB60473/eboot.bin]\n[game_data/eboot.bin.elf]\n");
    // After the failed injector run the changed image stays beside the
    // executable, also after destruction.
    ASSERT_TRUE(test::exists(ELF));
    // "Hit" and its NUL at ATTACK show that the changed image is kept after a failed injector run.
    EXPECT_EQ(test::read_file(ELF).substr(0x6E9888, 4), std::string("Hit\0", 4));
}

TEST_F(Patcher, CopyFailure)
{
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    CaptureStderr();
    // With the last argument false, the missing output folder makes the copy fail, and the
    // injector never runs.
    EXPECT_FALSE(eboot.SaveToFile(OUTPUT, true, false));
    EXPECT_EQ(GetCapturedStderr(), std::string(SAVE_FN) + ": Failed to create faile \"" + OUTPUT + "\".\n");
    EXPECT_FALSE(test::exists("injector_args.txt"));
    // The image is still open.
    EXPECT_TRUE(eboot.SetVar("ATTACK", "x"));

    // Never loaded, so the save fails, silently here because errors are not asked for.
    ZKEboot empty;
    empty.SetInjector("injector.sh");
    CaptureStderr();
    EXPECT_FALSE(empty.SaveToFile(OUTPUT, false, true));
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Patcher, SourceAndOutputAreComparedAsFiles)
{
    // The recording injector writes nothing, so the executable shows
    // whether anything was copied onto it.
    test::write_script("record.sh", "printf '[%s]\\n' \"$@\" > injector_args.txt\n");
    // record.sh doesn't copy, so after a save the executable still holds EBOOT_BYTES unless the
    // executable itself was copied onto.
    eboot.SetInjector("record.sh");
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));

    // Another letter case is another file here: the copy goes there.
    ASSERT_TRUE(eboot.SaveToFile("game_data/EBOOT.BIN", true, false));
    // On this file system a name that differs only in letter case is another file, so the
    // executable was copied to it.
    EXPECT_EQ(test::read_file("game_data/EBOOT.BIN"), EBOOT_BYTES);
    EXPECT_EQ(test::read_file("injector_args.txt"), "[game_data/EBOOT.BIN]\n[game_data/eboot.bin.elf]\n");

    // The same file by other names: nothing is copied, the injector gets it.
    ASSERT_EQ(link(EBOOT, "game_data/hard_link.bin"), 0);
    // Doubled slashes, "./", a backslash and a hard link all name the executable itself, so
    // nothing is copied.
    for (const char *same : {"game_data/eboot.bin", "game_data//eboot.bin", "./game_data/eboot.bin",
                             "game_data\\eboot.bin", "game_data/hard_link.bin"})
    {
        ASSERT_TRUE(eboot.SaveToFile(same, true, false)) << same;
        EXPECT_EQ(test::read_file(EBOOT), EBOOT_BYTES) << same;
        // The injector gets the output name exactly as it was passed.
        EXPECT_EQ(test::read_file("injector_args.txt"), "[" + std::string(same) + "]\n[game_data/eboot.bin.elf]\n");
    }
}

TEST_F(Patcher, WindowsBuildsRunThroughWine)
{
    // Windows builds of both programs, and a stand-in wine that does their work.
    test::write_file("decoder.exe", "MZ decoder");
    test::write_file("injector.exe", "MZ injector");
    test::write_script("bin/wine", "printf '[%s]\\n' \"$@\" >> wine_args.txt\n"
                                   "case \"$1\" in\n"
                                   "decoder.exe) cp fixture.elf \"$2.elf\" ;;\n"
                                   "injector.exe) cp \"$3\" \"$2\" ;;\n"
                                   "*) exit 1 ;;\n"
                                   "esac\n");
    test::ScopedEnv path("PATH", test::current_dir() + "/bin:/usr/bin:/bin");
    // With ".exe" names, both programs are run through wine.
    eboot.SetDecoder("decoder.exe");
    eboot.SetInjector("injector.exe");
    ASSERT_TRUE(eboot.LoadFromFile(EBOOT, true));
    ASSERT_TRUE(eboot.SetVar("NORMAL", "Plain"));
    EXPECT_EQ(saved().substr(0x6E993C, 6), std::string("Plain\0", 6));
    // Each wine call gets the program, then the same arguments that a direct run would get, in the
    // same order.
    EXPECT_EQ(test::read_file("wine_args.txt"), "[decoder.exe]\n[game_data/eboot.bin]\n"
                                                "[injector.exe]\n[output/TLXB60473/eboot.bin]\n"
                                                "[game_data/eboot.bin.elf]\n");
}
