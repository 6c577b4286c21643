// Script binaries (.asb): one script of the game with its name, its functions
// and their bytecode, and its table of byte strings. Loads and saves the
// binary image and writes the annotated assembly text (.asbasm) that
// translators edit.
#ifndef ASBFILE_H
#define ASBFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseFile.h"

class Stream;

// How an operand is encoded in the code and written in the assembly text.
enum AsbOperandKind
{
    OPERAND_LOCAL = 0,  // u8 local variable slot
    OPERAND_U8 = 1,     // u8 number
    OPERAND_S32 = 2,    // 32-bit number
    OPERAND_VAL = 3,    // 32-bit number or string offset
    OPERAND_ARRAY = 4,  // u8 count n, then n 32-bit values
    OPERAND_FUNC = 5,   // 32-bit index into the script's function table
    OPERAND_NATIVE = 6, // 32-bit native function number
    OPERAND_LABEL = 7,  // 32-bit code-area address of a jump target
};

// One row of the instruction table; the opcode equals the row's index.
struct AsbInstDef
{
    int opcode;
    std::string name;
    std::vector<int> operands;
};

// Number of valid opcodes (0x00 to 0x2C).
const int ASB_NUM_OPCODES = 45;

// The instruction table, indexed by opcode.
extern const std::vector<AsbInstDef> inst_defs;
// Speaker names for the comments of the assembly text, indexed by speaker
// number: 0 is a placeholder, 1-14 particular speakers, 15-28 generic labels.
extern const std::vector<std::string> char_names;

// calln @native00, 1: the call that shows a text.
extern const uint8_t native0_call[6];

#pragma pack(push, 1)

// The 68-byte file header. All fields little-endian.
struct ASBHeader
{
    uint32_t reserved_00;
    char name[32];
    uint32_t funcs_offset;
    uint32_t num_funcs;
    uint32_t code_offset;
    uint32_t code_size;
    uint32_t strings_offset;
    uint32_t strings_size;
    uint32_t file_size;
    uint32_t reserved_40;
};

// One record of the function table.
struct ASBFuncDef
{
    uint32_t name_offset; // string-table offset of the name
    uint32_t num_params;
    uint32_t num_locals;
    uint32_t code_offset; // from the start of the code area
    uint32_t code_size;
};

#pragma pack(pop)

static_assert(sizeof(ASBHeader) == 0x44, "ASBHeader must be 68 bytes");
static_assert(sizeof(ASBFuncDef) == 20, "ASBFuncDef must be 20 bytes");

struct AsbString
{
    std::string str;     // the text bytes without the NUL
    uint32_t offset = 0; // byte offset from the start of the string table
};

struct AsbFunction
{
    std::string name;
    uint32_t code_offset = 0; // code-area address of the first byte
    uint32_t num_params = 0;
    uint32_t num_locals = 0;
    std::vector<uint8_t> code;
};

// Jump targets of one function: code-area address to label name.
typedef std::unordered_map<uint32_t, std::string> AsbLabelMap;

class AsbFile : public BaseFile
{
private:
    std::string name;
    std::vector<AsbString> strings;
    std::vector<AsbFunction> functions;
    // Filled while assembling a text only.
    std::unordered_map<std::string, AsbString> strings_map;
    std::unordered_map<std::string, AsbFunction> functions_map;
    std::unordered_map<uint32_t, std::string> func_refs;

    // Indexes over strings and functions so that every lookup is a hash
    // lookup; each maps to the first match in vector order. They are kept
    // up to date by AddString and AddFunction, the only ways to append.
    std::unordered_map<uint32_t, size_t> string_by_offset;
    std::unordered_map<std::string, uint32_t> offset_by_text;
    std::unordered_map<std::string, uint32_t> function_by_name;

    void AddString(const AsbString &str);
    void AddFunction(AsbFunction func);

    // The speaker of every string that has one, computed in one pass over
    // all code: string offset to speaker number. Gives the same answer as
    // GetTalker for each string offset that GetNonFuncString accepts.
    void FindAllTalkers(std::unordered_map<uint32_t, int32_t> &talkers) const;

    // True when the text of the string at this offset is found without
    // being a function name; the text goes to *text when given.
    bool IsNonFuncString(uint32_t offset, const std::string **text) const;

public:
    AsbFile();
    virtual ~AsbFile();

    virtual bool Load(const uint8_t *buf, uint64_t size) override;
    // A new[] buffer with the image, or null; *psize receives its length.
    virtual uint8_t *Save(uint64_t *psize) override;

    void Reset();

    const std::string &GetName() const { return name; }
    const std::vector<AsbString> &GetStrings() const { return strings; }
    const std::vector<AsbFunction> &GetFunctions() const { return functions; }

    // Lookups; the first match in vector order wins.
    bool GetString(uint32_t offset, std::string &text) const;
    // As GetString, but false when the text is also the name of a function.
    bool GetNonFuncString(uint32_t offset, std::string &text) const;
    // Offset of the first string with this text, or 0xFFFFFFFF.
    uint32_t FindString(const std::string &text) const;
    // Index of the first function with this name, or 0xFFFFFFFF.
    uint32_t GetFunctionIdx(const std::string &name) const;
    // The first function whose code starts at this code-area address, or null.
    const AsbFunction *FindFunc(uint32_t address) const;

    // Moves the stream past the instruction at its position; false when the
    // opcode is invalid or the instruction runs past the end of the data.
    bool SkipInstruction(Stream *stream) const;
    // The speaker name for the text at this string offset, or "".
    std::string GetTalker(uint32_t offset) const;

    // Writes the assembly text to a file. The text is built in memory first,
    // so a failed disassembly leaves no file (or the previous one untouched).
    bool Disassemble(const std::string &path) const;
    // A new[] buffer with the assembly text, or null; *size receives its length.
    uint8_t *Disassemble(size_t *size) const;

    bool DisassembleCommon(Stream *out) const;
    bool DisassembleFunction(const AsbFunction &func, Stream *out) const;
    bool DisassembleInstruction(Stream *code, Stream *out, uint32_t address, const AsbLabelMap &labels) const;
    bool BuildLabels(const AsbFunction &func, AsbLabelMap &labels) const;
    // Newlines and double quotes escaped with a backslash; quoted on request.
    std::string MakeString(const std::string &text, bool quote) const;
};

#endif
