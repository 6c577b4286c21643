// Builds script binary images byte by byte for the tests: the header, the
// function table, the code blocks and the string table, laid out the way the
// script saver writes them, plus a small emitter for instruction bytes.
// Depends on the standard library only, so benchmarks can use it as well.
#ifndef ASB_BUILDER_H
#define ASB_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test
{

// Header field offsets, for tests that damage an image.
namespace asb
{
const size_t RESERVED_00 = 0x00;
const size_t NAME = 0x04;
const size_t FUNCS_OFFSET = 0x24;
const size_t NUM_FUNCS = 0x28;
const size_t CODE_OFFSET = 0x2C;
const size_t CODE_SIZE = 0x30;
const size_t STRINGS_OFFSET = 0x34;
const size_t STRINGS_SIZE = 0x38;
const size_t FILE_SIZE = 0x3C;
const size_t RESERVED_40 = 0x40;
const size_t HEADER_SIZE = 0x44;
const size_t FUNC_DEF_SIZE = 20;
// Field offsets inside one function record.
const size_t DEF_NAME_OFFSET = 0x00;
const size_t DEF_NUM_PARAMS = 0x04;
const size_t DEF_NUM_LOCALS = 0x08;
const size_t DEF_CODE_OFFSET = 0x0C;
const size_t DEF_CODE_SIZE = 0x10;
} // namespace asb

// Instruction bytes, appended in order.
class AsbCode
{
public:
    std::vector<uint8_t> bytes;

    AsbCode &u8(uint8_t v);
    AsbCode &u32(uint32_t v);
    AsbCode &raw(const std::vector<uint8_t> &b);

    // Common instructions.
    AsbCode &op(uint8_t opcode) { return u8(opcode); }
    AsbCode &nop() { return u8(0x00); }
    AsbCode &pushc(uint32_t v) { return u8(0x01).u32(v); }
    AsbCode &pushv(uint8_t local) { return u8(0x02).u8(local); }
    AsbCode &pop(uint8_t local) { return u8(0x07).u8(local); }
    AsbCode &asgn(uint8_t local, uint32_t v) { return u8(0x0A).u8(local).u32(v); }
    AsbCode &jmp(uint32_t target) { return u8(0x21).u32(target); }
    AsbCode &jz(uint32_t target) { return u8(0x22).u32(target); }
    AsbCode &jnz(uint32_t target) { return u8(0x23).u32(target); }
    AsbCode &jmpa(const std::vector<uint32_t> &values);
    AsbCode &call(uint32_t func_idx, uint8_t nargs) { return u8(0x27).u32(func_idx).u8(nargs); }
    AsbCode &op28(uint32_t a, uint32_t b, uint8_t c) { return u8(0x28).u32(a).u32(b).u8(c); }
    AsbCode &calln(uint32_t native, uint8_t nargs) { return u8(0x29).u32(native).u8(nargs); }
    AsbCode &ret() { return u8(0x2B); }

    // pushc text, calln @native00, 1: shows a text.
    AsbCode &show(uint32_t text) { return pushc(text).calln(0, 1); }
    // pushc speaker, pushc value, calln native (0x1D or 0x1E), 2: sets the speaker.
    AsbCode &speaker(uint32_t speaker, uint32_t value = 0, uint32_t native = 0x1D)
    {
        return pushc(speaker).pushc(value).calln(native, 2);
    }

    size_t size() const { return bytes.size(); }
};

struct AsbBuilderFunction
{
    std::string name;      // must be the text of one of the strings
    uint32_t num_params = 0;
    uint32_t num_locals = 0;
    std::vector<uint8_t> code;
};

class AsbBuilder
{
public:
    std::string name;
    std::vector<std::string> strings;
    std::vector<AsbBuilderFunction> functions;

    // Appends a string and returns its string offset.
    uint32_t AddString(const std::string &text);
    // Offset of the first string with this text; all ones when there is none.
    uint32_t StringOffset(const std::string &text) const;
    // Appends a function (adding its name to the strings when no string has
    // that text yet) and returns its index.
    uint32_t AddFunction(const std::string &name, uint32_t num_params, uint32_t num_locals,
                         const std::vector<uint8_t> &code);
    // Code-area address at which function idx starts (idx == count: the end).
    uint32_t CodeAddress(size_t idx) const;

    // The image, laid out as the script saver writes it.
    std::vector<uint8_t> Build() const;
};

// Scripts that disassemble and assemble back to their own bytes: every
// instruction and operand kind, jumps forwards, backwards and to the end of
// a function, jump tables, calls forwards, backwards and to the function
// itself, empty, Shift-JIS and escaped texts, speaker calls, and a text
// whose last byte is a backslash. Images laid out as the saver writes them.
std::vector<std::vector<uint8_t>> round_trip_scripts();

// Little-endian field access inside an image.
uint32_t get32(const std::vector<uint8_t> &image, size_t pos);
void put32(std::vector<uint8_t> &image, size_t pos, uint32_t value);

} // namespace test

#endif
