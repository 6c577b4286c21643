// Splitting texts into items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UtilsText.h"

using Items = std::vector<std::string>;

TEST(Split, SeparatorByte)
{
    // Each case gives the text, the two flags and the expected items, and the returned count must
    // equal the number of items. As the cases show, blanks around items are trimmed and a NUL byte
    // counts as a blank. With skip_empty, an item that reads NULL after trimming becomes a kept
    // empty item, while a text that is exactly NULL gives no item at all.
    struct
    {
        std::string text;
        bool skip_empty;
        bool trim_end;
        Items items;
    } cases[] = {
        {"a, b ,c", false, true, {"a", "b", "c"}},
        {"a, b ,c", true, true, {"a", "b", "c"}},
        {"a,,b", false, true, {"a", "", "b"}},
        {"a,,b", true, true, {"a", "b"}},
        {"a,", false, true, {"a", ""}},
        {"a,", true, true, {"a"}},
        {"", false, true, {""}},
        {"", true, true, {}},
        {"NULL", true, true, {}},
        {"NULL", false, true, {""}},
        {" NULL", true, true, {""}},
        {"a, NULL ,b", true, true, {"a", "", "b"}},
        {" , ", true, true, {}},
        {" , ", false, true, {"", ""}},
        {" a , b ", false, false, {"a ", "b"}},
        {" a , b ", false, true, {"a", "b"}},
        {"NULL,NULL", true, true, {"", ""}},
        {"null", true, true, {"null"}},
        {"NULLx,a", true, true, {"NULLx", "a"}},
        {"\x82\xA0,\xA0", true, true, {"\x82\xA0", "\xA0"}},
        {",", false, true, {"", ""}},
        {",", true, true, {}},
        {std::string("a\0,b", 4), false, true, {"a", "b"}},
    };
    for (const auto &c : cases)
    {
        // The trace names the failing case, since one loop runs them all.
        SCOPED_TRACE("\"" + c.text + "\" skip_empty=" + (c.skip_empty ? "1" : "0"));
        // Starting from a stale entry shows that the list is replaced, not appended to.
        Items list = {"stale"};
        EXPECT_EQ(Utils::GetMultipleStrings(c.text, list, ',', c.skip_empty, c.trim_end), c.items.size());
        EXPECT_EQ(list, c.items);
    }
}

TEST(Split, OtherSeparatorBytes)
{
    Items list;
    // Only the blanks next to the separator are trimmed, and the blank inside each item stays.
    EXPECT_EQ(Utils::GetMultipleStrings("old text | new text", list, '|', true, true), 2u);
    EXPECT_EQ(list, (Items{"old text", "new text"}));

    // Lines keep their inner blanks; an empty line stays an item.
    EXPECT_EQ(Utils::GetMultipleStrings("  push 1\n\n  ret\n", list, '\n', false, true), 4u);
    EXPECT_EQ(list, (Items{"push 1", "", "ret", ""}));

    // A CR before the line feed is blank and trimmed away.
    EXPECT_EQ(Utils::GetMultipleStrings("a\r\nb\r\n", list, '\n', false, true), 3u);
    EXPECT_EQ(list, (Items{"a", "b", ""}));
}

TEST(Split, SeparatorString)
{
    // Unlike the byte version, an item reading NULL becomes empty only with skip_empty set, and an
    // empty separator leaves the text whole. Matches are taken from the left, so a:::b splits at
    // its first two colons and leaves :b.
    struct
    {
        std::string text;
        std::string sep;
        bool skip_empty;
        Items items;
    } cases[] = {
        {"a :: b", "::", false, {"a", "b"}},
        {"a :: b", "::", true, {"a", "b"}},
        {"x::NULL", "::", false, {"x", "NULL"}},
        {"x::NULL", "::", true, {"x", ""}},
        {"NULL::x", "::", false, {"", "x"}},
        {"NULL::x", "::", true, {"", "x"}},
        {"a,b", "", false, {"a,b"}},
        {"a,b", "", true, {"a,b"}},
        {"a::::b", "::", false, {"a", "", "b"}},
        {"a::::b", "::", true, {"a", "b"}},
        {"a:::b", "::", false, {"a", ":b"}},
        {"", "::", false, {""}},
        {"", "::", true, {}},
        {"NULL", "::", true, {}},
        {"NULL", "::", false, {"NULL"}},
        {" a ::b::", "::", false, {"a", "b", ""}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\" skip_empty=" + (c.skip_empty ? "1" : "0"));
        Items list = {"stale"};
        EXPECT_EQ(Utils::GetMultipleStrings(c.text, list, c.sep, c.skip_empty), c.items.size());
        EXPECT_EQ(list, c.items);
    }
}

TEST(Split, Blanks)
{
    // Runs of blanks separate items and leading blanks are dropped, but a trailing blank leaves an
    // empty last item. The pair 0x82 0xA0, the byte 0x80 and NUL split like blanks, while 0x7F
    // does not.
    struct
    {
        std::string text;
        Items items;
    } cases[] = {
        {"strings", {"strings"}},
        {"  one  two ", {"one", "two", ""}},
        {"", {""}},
        {"\tx", {"x"}},
        {"a\x82\xA0" "b", {"a", "b"}},
        {"\x82\xA0", {""}},
        {"a \x80 b", {"a", "b"}},
        {"push 0x10, \"text\"", {"push", "0x10,", "\"text\""}},
        {std::string("a\0b", 3), {"a", "b"}},
        {"\x7F", {"\x7F"}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\"");
        Items list = {"stale"};
        EXPECT_EQ(Utils::GetMultipleStringsSpaces(c.text, list), c.items.size());
        EXPECT_EQ(list, c.items);
    }
}

TEST(Split, JoinedListsSplitBack)
{
    // ToSingleString with true writes each empty item as NULL. The byte split with skip_empty
    // turns those back into empty items, so the list survives the round trip.
    Items items = {"a", "", "b c", ""};
    std::string text = Utils::ToSingleString(items, ", ", true);
    EXPECT_EQ(text, "a, NULL, b c, NULL");
    Items list;
    EXPECT_EQ(Utils::GetMultipleStrings(text, list, ',', true, true), 4u);
    EXPECT_EQ(list, items);
}
