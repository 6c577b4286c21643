/*
 * Writes parameter-table images from a GopTestTable: GFIN, GMET metadata columns, GREC records, a
 * GENESTRT string pool, GDAT rows and a GENEEOF trailer. The metadata column named TYPE drives the
 * rows: each of its texts names a type whose size, alignment and descriptor token come from the
 * type table, and layout walks them to place alignment gaps and pad each row to 4. Texts are
 * deduplicated into the pool in order of first use and written as pool indices. GopImageInfo
 * reports where each chunk landed, so tests can damage single fields.
 */
#include "gop_writer.h"

#include <cstring>
#include <map>

namespace test
{

namespace
{

// token is the type's piece of the row descriptor string.
struct TypeRow
{
    const char *name;
    uint32_t size;
    uint32_t align;
    const char *token;
};

// The basic types; every enumeration type is laid out like "Int32".
const TypeRow basic_types[] = {
    {"RecId", 4, 4, "i"},     {"RecID", 4, 4, "i"},    {"String", 4, 4, "i"},   {"Int32", 4, 4, "i"},
    {"Int16", 2, 2, "s"},     {"Int8", 1, 1, "c"},     {"UInt32", 4, 4, "i"},   {"UInt16", 2, 2, "s"},
    {"UInt8", 1, 1, "c"},     {"IVector4", 16, 4, "4(i)"}, {"bool", 1, 1, "c"}, {"Float32", 4, 4, "i"},
    {"Vector3", 12, 4, "3(f)"}, {"Vector4", 16, 4, "4(f)"}, {"Rgba", 4, 1, "4(c)"}, {"FRgb", 12, 4, "3(f)"},
    {"FRgba", 16, 4, "4(f)"},
};

// Every name here is laid out as Int32 by find_type.
const char *const enum_types[] = {
    "THUMBNAIL_TYPE",  "MagicType",        "VoiceType",        "MsAvoidAIType",   "AvoidTargetType",
    "Direction",       "AvoidAction",      "MsAtkCtrlAIType",  "MsGrapAtkAIType", "MsMainAtkAIType",
    "MsMoveAIType",    "MsSchemeAIType",   "MsSubAtkAIType",   "CharacterType",   "FieldPhysicsMode",
    "BtnType",         "SkillType",        "FreeCategory",     "VsCategory",      "TerritoryID",
    "UnitSizeID",      "SkillInvokeCheckType", "SkillApplyType", "PrizeIf",       "PrizeOp",
    "PrizeElf",        "SEResourceID",     "SECategory",       "StaffRollLayout", "RederType",
    "UnitLockPriority", "UnitLockCategory", "ShadowDrawType",  "GimmickType",     "DropItemType",
    "UnitColType",     "TargetType",       "FormType",         "MsMotionGrappleOffset", "MsMotionID",
};

// Unknown names give nullptr; enumeration names share one static Int32 row.
const TypeRow *find_type(const std::string &name)
{
    static const TypeRow int32_row = {"Int32", 4, 4, "i"};
    for (const TypeRow &t : basic_types)
        if (name == t.name)
            return &t;
    for (const char *e : enum_types)
        if (name == e)
            return &int32_row;
    return nullptr;
}

// Copies the value's bytes as held in memory, so put16, put32 and put64 write little-endian only
// on a little-endian host.
void put(std::string &out, const void *p, size_t n)
{
    out.append((const char *)p, n);
}

void put16(std::string &out, uint16_t v)
{
    put(out, &v, 2);
}

void put32(std::string &out, uint32_t v)
{
    put(out, &v, 4);
}

void put64(std::string &out, uint64_t v)
{
    put(out, &v, 8);
}

void pad(std::string &out, size_t alignment)
{
    while (out.size() % alignment)
        out += '\0';
}

void patch64(std::string &out, uint64_t pos, uint64_t v)
{
    memcpy(&out[pos], &v, 8);
}

void patch32(std::string &out, uint64_t pos, uint32_t v)
{
    memcpy(&out[pos], &v, 4);
}

// Opens a chunk with a 64-bit size to be filled in by close_chunk.
uint64_t open_chunk(std::string &out, const char *sig)
{
    // The size field is at start + 8 and is filled in by close_chunk.
    uint64_t start = out.size();
    put(out, sig, 8);
    put64(out, 0);
    return start;
}

// The recorded size counts everything after the 16-byte header, padding included: a 20-byte body
// is padded and recorded as 32.
void close_chunk(std::string &out, uint64_t start)
{
    pad(out, 16);
    patch64(out, start + 8, out.size() - start - 16);
}

// Uses the first column named TYPE; without one the rows are empty and no descriptor is built.
std::vector<std::string> column_types(const GopTestTable &t)
{
    for (const GopTestColumn &c : t.columns)
    {
        if (c.name == "TYPE")
        {
            std::vector<std::string> types;
            for (const GopTestEntry &e : c.rows)
                types.push_back(e.str);
            return types;
        }
    }
    return {};
}

// Calls visit(padding, type row) for every value and (padding, null) at the
// row's end, for a row that starts at position start of its chunk.
template <typename Visit>
void layout(const std::vector<std::string> &types, Visit visit, uint64_t start = 0)
{
    // The gap is the distance to the next multiple of the alignment. Int8 then Int32 gives gaps 0
    // and 3, ending at 8 with a final gap of 0. start makes alignment relative to the chunk body
    // rather than to the row.
    uint64_t pos = start;
    for (const std::string &name : types)
    {
        const TypeRow *t = find_type(name);
        uint32_t gap = (uint32_t)((t->align - pos % t->align) % t->align);
        visit(gap, t);
        pos += gap + t->size;
    }
    visit((uint32_t)((4 - pos % 4) % 4), nullptr);
}

// A 32-bit xorshift step; a zero state stays zero.
uint32_t next_random(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

GopTestValue GopTestValue::of_text(const std::string &s)
{
    GopTestValue v;
    v.text = s;
    return v;
}

// Copies all 8 bytes of x, so sizes up to 8 need no other setup.
GopTestValue GopTestValue::of_int(uint64_t x)
{
    GopTestValue v;
    memcpy(v.bytes, &x, 8);
    return v;
}

GopTestValue GopTestValue::of_floats(const std::vector<float> &f)
{
    GopTestValue v;
    // At most four floats, which is 16 bytes, are copied.
    memcpy(v.bytes, f.data(), f.size() * 4 < 16 ? f.size() * 4 : 16);
    return v;
}

GopTestValue GopTestValue::of_ints(const std::vector<int32_t> &x)
{
    GopTestValue v;
    memcpy(v.bytes, x.data(), x.size() * 4 < 16 ? x.size() * 4 : 16);
    return v;
}

GopTestTable &GopTestTable::column(const std::string &name, const std::vector<std::string> &texts)
{
    GopTestColumn c;
    c.name = name;
    for (const std::string &s : texts)
    {
        GopTestEntry e;
        e.str = s;
        c.rows.push_back(e);
    }
    columns.push_back(c);
    return *this;
}

GopTestTable &GopTestTable::number_column(const std::string &name, const std::vector<uint16_t> &numbers)
{
    GopTestColumn c;
    c.name = name;
    for (uint16_t n : numbers)
    {
        GopTestEntry e;
        e.is_string = false;
        e.number = n;
        c.rows.push_back(e);
    }
    columns.push_back(c);
    return *this;
}

// Each row's unk is kept in unks at the same index as the row.
GopTestTable &GopTestTable::row(uint32_t unk, const std::vector<GopTestValue> &values)
{
    unks.push_back(unk);
    rows.push_back(values);
    return *this;
}

uint32_t gop_type_size(const std::string &type)
{
    const TypeRow *t = find_type(type);
    return t ? t->size : 0;
}

uint32_t gop_type_align(const std::string &type)
{
    const TypeRow *t = find_type(type);
    return t ? t->align : 0;
}

bool gop_type_is_text(const std::string &type)
{
    return type == "RecId" || type == "RecID" || type == "String";
}

// Basic types then enumerations, built once on first call.
const std::vector<std::string> &gop_type_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const TypeRow &t : basic_types)
            n.push_back(t.name);
        for (const char *e : enum_types)
            n.push_back(e);
        return n;
    }();
    return names;
}

std::string build_gop(const GopTestTable &table, GopImageInfo *info, const GopImageOptions &options)
{
    const std::vector<std::string> types = column_types(table);

    // The string table in the order of first use.
    std::vector<std::string> strings;
    // emplace only succeeds for new text, so the first use fixes each index.
    std::map<std::string, uint32_t> index;
    auto add = [&](const std::string &s) {
        if (index.emplace(s, (uint32_t)strings.size()).second)
            strings.push_back(s);
    };
    // The empty string always gets index 0 and "SelfId" index 1.
    add("");
    add("SelfId");
    for (const GopTestRecord &r : table.records)
        add(r.name);
    for (const auto &row : table.rows)
        for (size_t k = 0; k < row.size() && k < types.size(); k++)
            if (gop_type_is_text(types[k]))
                add(row[k].text);
    for (const GopTestColumn &c : table.columns)
    {
        add(c.name);
        for (const GopTestEntry &e : c.rows)
            if (e.is_string)
                add(e.str);
    }
    // Added after every record, value and column text, so these two are the last pool entries.
    add("ENDSWPSTR");
    std::string descriptor;
    if (!types.empty())
    {
        // A gap of 0 to 3 bytes becomes that many "c" tokens; Int8 then Int32 yields "c3ci".
        static const char *const gaps[4] = {"", "c", "2c", "3c"};
        layout(types, [&](uint32_t gap, const TypeRow *t) {
            descriptor += gaps[gap];
            if (t)
                descriptor += t->token;
        });
    }
    add(descriptor);

    std::string out;
    // GFIN
    put(out, "GOP GFIN", 8);
    // A 16-byte body: two words from the options and an 8-byte tail.
    put64(out, 16);
    put32(out, options.gfin_words[0]);
    put32(out, options.gfin_words[1]);
    put64(out, options.gfin_tail);

    // GMET
    uint64_t gmet = open_chunk(out, "GOP GMET");
    for (const GopTestColumn &c : table.columns)
    {
        // Pool indices and row counts are truncated to 16 bits.
        put16(out, (uint16_t)index[c.name]);
        put16(out, (uint16_t)c.rows.size());
        for (const GopTestEntry &e : c.rows)
        {
            // Each entry is a kind (0 text, 1 number) followed by a pool index or the number.
            put16(out, e.is_string ? 0 : 1);
            put16(out, e.is_string ? (uint16_t)index[e.str] : e.number);
        }
    }
    close_chunk(out, gmet);

    // GREC
    uint64_t grec = open_chunk(out, "GOP GREC");
    put32(out, (uint32_t)table.records.size());
    for (const GopTestRecord &r : table.records)
    {
        put32(out, r.u00);
        put32(out, r.u04);
        put16(out, (uint16_t)index[r.name]);
        put16(out, r.u0a);
    }
    close_chunk(out, grec);

    // GENESTRT: header, count + 1 offsets, the pool.
    std::vector<std::string> pool = strings;
    // Extra strings only extend the pool; nothing in the tables refers to them.
    pool.insert(pool.end(), options.extra_strings.begin(), options.extra_strings.end());
    uint64_t strt = out.size();
    put(out, "GENESTRT", 8);
    put32(out, 0);
    put32(out, 0);
    put32(out, (uint32_t)pool.size());
    put32(out, 16);
    put32(out, 0);
    put32(out, 0);
    // Each offset is the string's position in the pool, followed by the pool length: "" and
    // "SelfId" give 0, 1 and then 8. With wrong_offsets every entry gets the same fixed value,
    // while the final length stays correct.
    uint32_t offset = 0;
    for (const std::string &s : pool)
    {
        put32(out, options.wrong_offsets ? 0x7777 : offset);
        offset += (uint32_t)s.size() + 1;
    }
    put32(out, offset);
    pad(out, 16);
    // The pool's start relative to the end of the chunk header, measured after the offset table is
    // padded to 16.
    patch32(out, strt + 24, (uint32_t)(out.size() - strt - 16));
    for (const std::string &s : pool)
        put(out, s.c_str(), s.size() + 1);
    pad(out, 16);
    // Both fields get the padded body length of the whole chunk.
    patch32(out, strt + 8, (uint32_t)(out.size() - strt - 16));
    patch32(out, strt + 28, (uint32_t)(out.size() - strt - 16));

    // GDAT
    uint64_t gdat = open_chunk(out, "GOP GDAT");
    uint32_t row_size = 0;
    if (!types.empty())
        layout(types, [&](uint32_t gap, const TypeRow *t) { row_size += gap + (t ? t->size : 0); });
    put32(out, row_size);
    put32(out, (uint32_t)table.rows.size());
    put32(out, 16);
    // 16 header bytes plus the unks rounded up to 16: three unks give 16 + 16 = 32.
    const uint32_t written_offset = (uint32_t)(16 + (table.unks.size() * 4 + 15) / 16 * 16);
    const uint32_t data_offset = options.data_offset ? options.data_offset : written_offset;
    put32(out, data_offset);
    for (uint32_t u : table.unks)
        put32(out, u);
    pad(out, 16);
    // A nonzero options.data_offset moves the rows later, filling the gap with zeros.
    out.append(data_offset - written_offset, '\0');
    uint64_t gdat_rows = out.size();
    for (const auto &row : table.rows)
    {
        size_t k = 0;
        // Without types no row bytes are written, although the row count is still recorded.
        if (types.empty())
            continue;
        // Relative to the chunk body, so alignment matches the reader's view of GDAT.
        const uint64_t start = out.size() - (gdat + 16);
        layout(types, [&](uint32_t gap, const TypeRow *t) {
            out.append(gap, '\0');
            if (!t)
                return;
            const GopTestValue &v = row[k];
            // Text types are written as 4-byte pool indices; other types take the first size bytes
            // of the value.
            if (gop_type_is_text(types[k]))
                put32(out, index[v.text]);
            else
                put(out, v.bytes, t->size);
            k++;
        }, start);
    }
    close_chunk(out, gdat);

    // No padding is needed before GENEEOF, since close_chunk has already padded to 16; it is
    // written with size 0.
    uint64_t eof = out.size();
    put(out, "GENEEOF ", 8);
    put64(out, 0);

    if (info)
    {
        info->gmet = gmet;
        info->grec = grec;
        info->strt = strt;
        info->gdat = gdat;
        info->gdat_rows = gdat_rows;
        info->eof = eof;
        // Only the referenced strings are reported; extra_strings are left out.
        info->strings = strings;
        info->size = out.size();
    }
    return out;
}

GopTestTable gop_all_types_table(uint32_t num_rows, uint32_t seed, bool with_nan)
{
    const std::vector<std::string> &names = gop_type_names();
    GopTestTable t;
    std::vector<std::string> value_names, infos;
    for (size_t i = 0; i < names.size(); i++)
    {
        value_names.push_back("v" + std::to_string(i) + "_" + names[i]);
        // Every third INFO text, starting with the first, is empty.
        infos.push_back(i % 3 ? "about " + names[i] : "");
    }
    // TYPE lists every known type, so each generated row holds one value per type.
    t.column("TYPE", names).column("NAME", value_names).column("INFO", infos);
    t.number_column("EXTRA", {0, 1, 65535});
    t.records.push_back({0, 1, "SelfId", 0});
    t.records.push_back({0xFFFFFFFFu, 7, "record\x82\xA0", 65535});

    // The seed is mixed and made odd, so seed 0 still starts from a nonzero state.
    uint32_t state = seed * 2654435761u + 1;
    static const char *const texts[] = {"", "abc", "\x82\xE9", "\x81\x5C", "\x88\xEA&amp;", "a<b>\"c'&",
                                        "tab\there", "line\nfeed", "sp ace"};
    for (uint32_t r = 0; r < num_rows; r++)
    {
        std::vector<GopTestValue> row;
        for (const std::string &type : names)
        {
            uint32_t x = next_random(state);
            if (gop_type_is_text(type))
            {
                std::string s = texts[x % (sizeof(texts) / sizeof(texts[0]))];
                // Bit 0x100 appends the row number, giving texts that differ between rows.
                if (x & 0x100)
                    s += std::to_string(r);
                row.push_back(GopTestValue::of_text(s));
                continue;
            }
            GopTestValue v;
            for (int i = 0; i < 16; i += 4)
            {
                uint32_t w = next_random(state);
                memcpy(v.bytes + i, &w, 4);
            }
            uint32_t size = gop_type_size(type);
            // Bytes past the type's size are zeroed, so only the written part varies.
            memset(v.bytes + size, 0, 16 - size);
            if (type == "bool")
                v.bytes[0] &= 1;
            bool is_float = type == "Float32" || type == "Vector3" || type == "Vector4" || type == "FRgb" ||
                            type == "FRgba";
            if (is_float)
            {
                for (uint32_t i = 0; i < size; i += 4)
                {
                    uint32_t w;
                    memcpy(&w, v.bytes + i, 4);
                    // Some special values among the random ones.
                    switch ((x >> (i + 3)) % 8)
                    {
                    case 0: w = 0x80000000u; break;            // -0.0
                    case 1: w = 0x7F800000u; break;            // infinity
                    case 2: w = 0x00000001u; break;            // smallest subnormal
                    case 3: w = with_nan ? 0x7FC00001u : 0x3F800000u; break;
                    default: break;
                    }
                    // Without with_nan, a random word with all exponent bits set and a nonzero
                    // mantissa has the lowest exponent bit flipped, making it finite; infinities
                    // have a zero mantissa and are kept.
                    if (!with_nan && (w & 0x7F800000u) == 0x7F800000u && (w & 0x007FFFFFu))
                        w ^= 0x00800000u;
                    memcpy(v.bytes + i, &w, 4);
                }
            }
            row.push_back(v);
        }
        // Each row's unk is one more random word.
        t.row(next_random(state), row);
    }
    return t;
}

GopTestTable gop_label_table(const std::string &label)
{
    GopTestTable t;
    // Int32 then String: each row is 8 bytes, with descriptor "ii".
    t.column("TYPE", {"Int32", "String"}).column("NAME", {"hp", "label"}).column("INFO", {"", ""});
    t.records.push_back({0, 1, "SelfId", 0});
    t.row(0, {GopTestValue::of_int(100), GopTestValue::of_text(label)});
    return t;
}

} // namespace test
