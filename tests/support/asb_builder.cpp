/*
 * Builds script images in memory. AsbCode appends instruction bytes, little-endian. AsbBuilder
 * collects strings and functions, and Build lays out the header, one record per function, the
 * concatenated code, padding to 4, and the NUL-terminated strings, patching header offsets and
 * sizes as they become known. String offsets and code addresses are sums over what was added
 * before, so scripts must add strings and functions in the order their offsets and addresses are
 * computed. Jumps whose target comes later are emitted with a zero operand by jump_later and
 * patched by land.
 */
#include "asb_builder.h"

#include <cstring>

namespace test
{

AsbCode &AsbCode::u8(uint8_t v)
{
    bytes.push_back(v);
    return *this;
}

// Lowest byte first: 0x11223344 appends 44 33 22 11.
AsbCode &AsbCode::u32(uint32_t v)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back((uint8_t)(v >> (8 * i)));
    return *this;
}

AsbCode &AsbCode::raw(const std::vector<uint8_t> &b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}

// The count is the value count cast to one byte: {1, 2, 0x10} gives 24 03 followed by three 4-byte
// words, 14 bytes in all.
AsbCode &AsbCode::jmpa(const std::vector<uint32_t> &values)
{
    u8(0x24).u8((uint8_t)values.size());
    for (uint32_t v : values)
        u32(v);
    return *this;
}

// Each earlier string takes its length plus a terminator: after "main" and "helper" the next
// offset is 5 + 7 = 12. Repeated texts are appended again and get a new offset.
uint32_t AsbBuilder::AddString(const std::string &text)
{
    uint32_t offset = 0;
    for (const std::string &s : strings)
        offset += (uint32_t)s.size() + 1;
    strings.push_back(text);
    return offset;
}

// Scans from the start, so a text added twice resolves to its first copy.
uint32_t AsbBuilder::StringOffset(const std::string &text) const
{
    uint32_t offset = 0;
    for (const std::string &s : strings)
    {
        if (s == text)
            return offset;
        offset += (uint32_t)s.size() + 1;
    }
    return 0xFFFFFFFF;
}

uint32_t AsbBuilder::AddFunction(const std::string &fname, uint32_t num_params, uint32_t num_locals,
                                 const std::vector<uint8_t> &code)
{
    // The name is only appended when absent, so a name added earlier with AddString keeps that
    // offset and is not duplicated.
    if (StringOffset(fname) == 0xFFFFFFFF)
        AddString(fname);
    AsbBuilderFunction f;
    f.name = fname;
    f.num_params = num_params;
    f.num_locals = num_locals;
    f.code = code;
    functions.push_back(f);
    return (uint32_t)(functions.size() - 1);
}

// Sums the code sizes of the functions before idx, clamped to the count. This lets a script
// compute absolute targets for a function before adding it, provided every earlier function is
// already added.
uint32_t AsbBuilder::CodeAddress(size_t idx) const
{
    uint32_t address = 0;
    for (size_t i = 0; i < idx && i < functions.size(); i++)
        address += (uint32_t)functions[i].code.size();
    return address;
}

// Uses at, so a field reaching past the end throws std::out_of_range instead of reading outside
// the image.
uint32_t get32(const std::vector<uint8_t> &image, size_t pos)
{
    return (uint32_t)image.at(pos) | ((uint32_t)image.at(pos + 1) << 8) | ((uint32_t)image.at(pos + 2) << 16) |
           ((uint32_t)image.at(pos + 3) << 24);
}

void put32(std::vector<uint8_t> &image, size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        image.at(pos + i) = (uint8_t)(value >> (8 * i));
}

std::vector<uint8_t> AsbBuilder::Build() const
{
    const size_t num_funcs = functions.size();
    // Code follows the header and one 20-byte record per function: with two functions, 0x44 + 40 =
    // 0x6C.
    const size_t code_offset = asb::HEADER_SIZE + asb::FUNC_DEF_SIZE * num_funcs;

    // Zero-filled, so reserved header fields and unused name bytes stay zero.
    std::vector<uint8_t> image(code_offset, 0);

    // The name field holds 32 bytes; a 32-byte name fills it with no terminator.
    size_t name_len = name.size() < 32 ? name.size() : 32;
    memcpy(&image[asb::NAME], name.data(), name_len);

    put32(image, asb::FUNCS_OFFSET, (uint32_t)asb::HEADER_SIZE);
    put32(image, asb::NUM_FUNCS, (uint32_t)num_funcs);
    put32(image, asb::CODE_OFFSET, (uint32_t)code_offset);

    uint32_t address = 0;
    for (size_t i = 0; i < num_funcs; i++)
    {
        const AsbBuilderFunction &f = functions[i];
        size_t def = asb::HEADER_SIZE + asb::FUNC_DEF_SIZE * i;
        put32(image, def + asb::DEF_NAME_OFFSET, StringOffset(f.name));
        put32(image, def + asb::DEF_NUM_PARAMS, f.num_params);
        put32(image, def + asb::DEF_NUM_LOCALS, f.num_locals);
        // Addresses are relative to the code area, matching CodeAddress.
        put32(image, def + asb::DEF_CODE_OFFSET, address);
        put32(image, def + asb::DEF_CODE_SIZE, (uint32_t)f.code.size());
        image.insert(image.end(), f.code.begin(), f.code.end());
        address += (uint32_t)f.code.size();
    }

    put32(image, asb::CODE_SIZE, address);

    while (image.size() % 4 != 0)
        image.push_back(0);

    const size_t strings_offset = image.size();
    for (const std::string &s : strings)
    {
        image.insert(image.end(), s.begin(), s.end());
        image.push_back(0);
    }

    put32(image, asb::STRINGS_OFFSET, (uint32_t)strings_offset);
    put32(image, asb::STRINGS_SIZE, (uint32_t)(image.size() - strings_offset));
    put32(image, asb::FILE_SIZE, (uint32_t)image.size());
    return image;
}

namespace
{

// A jump whose target is known only later: the operand's place in the code.
size_t jump_later(AsbCode &code, uint8_t opcode)
{
    code.u8(opcode);
    // The position of the 4-byte operand, just after the opcode, for land to patch.
    size_t at = code.size();
    code.u32(0);
    return at;
}

// Targets are code-area addresses, so the function-relative end of the code is shifted by the
// function's base.
void land(AsbCode &code, size_t at, uint32_t base)
{
    put32(code.bytes, at, base + (uint32_t)code.size());
}

std::vector<uint8_t> every_instruction()
{
    AsbBuilder b;
    b.name = "every_op";
    b.AddString("main");
    b.AddString("helper");
    // "main" and "helper" take 12 bytes, so the empty string sits at 12 and "Hello" at 13.
    const uint32_t empty = b.AddString("");
    const uint32_t hello = b.AddString("Hello");
    const uint32_t escaped = b.AddString("a\nb\"c \\\" d\\\ne");
    const uint32_t sjis = b.AddString("\x82\xa0\x82\xa2\x88\xea");
    const uint32_t table = b.AddString("\x95\x5c");  // ends in a backslash byte
    const uint32_t spaced = b.AddString("  two  blanks ; not a comment # nor this  ");
    b.AddString("unused");

    AsbCode c;
    // Zero because main is the first function added.
    const uint32_t base = 0;
    c.speaker(3).show(hello).show(empty).show(sjis).show(escaped).show(table).show(spaced);
    c.speaker(0, 7, 0x1E).show(hello);
    // Locals first used in the order 0, 1, 2, 3.
    c.pushv(0).pop(1).asgn(2, 300).u8(0x0D).u8(3).u8(0x0E).u8(0);
    c.pushc(12345).pushc(0xFFFFFFFF).pushc(hello).pushc(0);
    // Each operand repeats the opcode in every byte, e.g. 0x03 gets 0x03030303.
    for (uint8_t op : {0x03, 0x04, 0x08, 0x09, 0x0B, 0x0C, 0x0F, 0x10, 0x25})
        c.u8(op).u32((uint32_t)op * 0x01010101u);
    c.u8(0x03).u32(9).u8(0x04).u32(10).u8(0x08).u32(0x80000000u);
    c.u8(0x26).u32(1).u32(0x7FFFFFFF);
    c.op28(0x10, 5, 200);
    for (uint8_t op = 0x11; op <= 0x20; op++)
        c.op(op);
    c.nop().op(0x05).op(0x06).op(0x2A).op(0x2C);

    // Taken before the 0x11 op, so the jz below jumps backwards.
    const uint32_t back = base + (uint32_t)c.size();
    c.op(0x11);
    size_t fwd = jump_later(c, 0x21);
    c.jz(back);
    size_t to_end = jump_later(c, 0x23);
    c.jmpa({}).jmpa({1, 2, 0x10}).jmpa({0xFFFFFFFF, 0x2D2D2D2D, 0});
    c.call(1, 2).call(0, 9).call(1, 10).call(0, 255);
    c.calln(0x1E, 2).calln(0, 10).calln(0x123, 0);
    // fwd lands on the ret; to_end lands after it, at the function's end address.
    land(c, fwd, base);
    c.ret();
    land(c, to_end, base);
    b.AddFunction("main", 2, 4, c.bytes);

    // A later function that calls back and jumps backwards to its start.
    const uint32_t hbase = b.CodeAddress(1);
    AsbCode h;
    h.pushv(0).call(0, 1).jnz(hbase).ret();
    b.AddFunction("helper", 1, 1, h.bytes);
    return b.Build();
}

std::vector<uint8_t> many_functions()
{
    AsbBuilder b;
    b.name = "calls";
    const uint32_t line = b.AddString("A line.");
    // Added explicitly so AddFunction("start") finds it and the strings keep this order.
    b.AddString("start");
    const uint32_t other = b.AddString("Another line, which is long enough to move the offsets of what follows.");

    // start: calls loop (defined later) and end (defined last).
    AsbCode s;
    // Calls indices 1 and 2, functions that are added later.
    s.speaker(14).show(line).call(1, 0).call(2, 1);
    s.pushc(b.StringOffset("start")).calln(0, 1); // a function's name is written as a number
    s.pushc(other).ret();                          // not shown: written as a number
    b.AddFunction("start", 0, 0, s.bytes);

    // loop: a counted loop with a jump table, and two jumps to one label.
    const uint32_t lbase = b.CodeAddress(1);
    AsbCode l;
    l.asgn(0, 0);
    // The loop head, after the counter is set; both jmp(top) and the jump table refer back to it.
    const uint32_t top = lbase + (uint32_t)l.size();
    l.pushv(0).pushc(10).op(0x1D);
    size_t out = jump_later(l, 0x22);
    l.pushv(0).jmpa({top, 0, 1}).u8(0x0D).u8(0);
    l.speaker(28).show(other).speaker(29).show(line);
    l.jmp(top).jmp(top);
    land(l, out, lbase);
    l.pushv(1).pop(2).ret();
    b.AddFunction("loop", 0, 3, l.bytes);

    const uint32_t ebase = b.CodeAddress(2);
    AsbCode e;
    // jmp(ebase) jumps back to the function's own first instruction.
    e.call(2, 0).call(0, 0).pop(0).jmp(ebase).ret();
    b.AddFunction("end_of_it", 1, 1, e.bytes);
    return b.Build();
}

std::vector<uint8_t> smallest()
{
    AsbBuilder b;
    b.name = "x";
    // AddFunction appends "f" as the only string.
    b.AddFunction("f", 0, 0, AsbCode().ret().bytes);
    return b.Build();
}

} // namespace

std::vector<std::vector<uint8_t>> round_trip_scripts()
{
    return {every_instruction(), many_functions(), smallest()};
}

} // namespace test
