// Script binaries (.asb): one script of the game with its name, its functions
// and their bytecode, and its table of byte strings. Loads and saves the
// binary image, writes the annotated assembly text (.asbasm) that
// translators edit, and assembles such a text back into a script.
//
// The sources split by direction around this one header: AsbFile.cpp holds
// the tables, the image and the operand encoding (reader and writer),
// AsbDisassemble.cpp the text writer, AsbAssemble.cpp the text reader.
#ifndef ASBFILE_H
#define ASBFILE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <queue>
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

// Result of a lookup that finds nothing.
const uint32_t ASB_NOT_FOUND = 0xFFFFFFFF;

// The script's strings in table order, with their indexes. The table gives
// every string its offset, the sum of (length + 1) of the strings before it,
// so that the strings can be written back to back. Strings may also carry
// the name that an assembly text gives them. Lookups find the first match.
class AsbStringTable
{
private:
    std::vector<AsbString> strings;
    std::unordered_map<uint32_t, size_t> by_offset;
    std::unordered_map<std::string, uint32_t> by_text;
    std::unordered_map<std::string, size_t> by_name;
    uint64_t end = 0; // offset of the next string

public:
    enum AddResult
    {
        ADDED,
        NAME_TAKEN, // another string already has the name; nothing added
        NO_ROOM,    // the table would pass 4 GiB; nothing added
    };

    // Appends a string, under a name when one is given.
    AddResult Add(const std::string &text, const std::string *name = nullptr);
    void Clear();

    const std::vector<AsbString> &All() const { return strings; }
    size_t Count() const { return strings.size(); }
    bool Empty() const { return strings.empty(); }

    // The string that starts at this offset, or null.
    const AsbString *AtOffset(uint32_t offset) const;
    // Offset of the first string with this text, or ASB_NOT_FOUND.
    uint32_t OffsetOf(const std::string &text) const;
    // The string that an assembly text named so, or null.
    const AsbString *Named(const std::string &name) const;
};

// The script's functions in table order, indexed by name. A function's name
// and code address are fixed when it is added; only its code and its
// number of locals change afterwards, so the index cannot go stale.
class AsbFunctionTable
{
private:
    std::vector<AsbFunction> functions;
    std::unordered_map<std::string, uint32_t> by_name;

public:
    // Appends a function and returns its index.
    uint32_t Add(AsbFunction func);
    void Clear();
    void Reserve(size_t count) { functions.reserve(count); }

    const std::vector<AsbFunction> &All() const { return functions; }
    size_t Count() const { return functions.size(); }
    bool Empty() const { return functions.empty(); }
    const AsbFunction &operator[](size_t idx) const { return functions[idx]; }

    // Index of the first function with this name, or ASB_NOT_FOUND.
    uint32_t IndexOf(const std::string &name) const;

    std::vector<uint8_t> &Code(size_t idx) { return functions[idx].code; }
    void SetNumLocals(size_t idx, uint32_t num_locals) { functions[idx].num_locals = num_locals; }
};

// ---- Operands: the one decoding of every operand kind, and its encoding ----

// One operand as the code holds it.
struct AsbOperand
{
    int kind = OPERAND_LOCAL;
    // The slot, number, value, function index, native number or code-area
    // address; for an array its count.
    uint32_t value = 0;
    // The values of an array, when they were read.
    std::vector<uint32_t> items;
};

// How far reading an operand got.
enum AsbOperandRead
{
    ASB_OPERAND_OK,
    ASB_OPERAND_SHORT,       // the data ends inside the operand (an array's count)
    ASB_OPERAND_SHORT_ITEMS, // the data ends inside an array's values
};

// Bytes that an operand of this kind takes in the code; count is the
// array's count and is ignored for the other kinds.
uint64_t AsbOperandSize(int kind, uint32_t count);
// Reads one operand of the kind at the stream's position and moves past it.
// An array's values are read into items with keep_items, else skipped. On a
// short read the position is unspecified. S is Stream or a final stream
// class, whose reads then need no virtual call.
template <class S>
AsbOperandRead ReadAsbOperand(S *code, int kind, AsbOperand &op, bool keep_items)
{
    op.kind = kind;
    op.value = 0;
    op.items.clear();

    uint8_t byte;
    uint32_t word;
    switch (kind)
    {
    case OPERAND_LOCAL:
    case OPERAND_U8:
        if (!code->Read(&byte, 1))
            return ASB_OPERAND_SHORT;
        op.value = byte;
        return ASB_OPERAND_OK;

    case OPERAND_ARRAY:
        if (!code->Read(&byte, 1))
            return ASB_OPERAND_SHORT;
        op.value = byte;
        if (!keep_items)
            return (byte == 0 || code->Seek(4 * (int64_t)byte, 1)) ? ASB_OPERAND_OK : ASB_OPERAND_SHORT_ITEMS;
        for (unsigned i = 0; i < byte; i++)
        {
            if (!code->Read(&word, 4))
                return ASB_OPERAND_SHORT_ITEMS;
            op.items.push_back(code->val32(word));
        }
        return ASB_OPERAND_OK;

    default:
        if (!code->Read(&word, 4))
            return ASB_OPERAND_SHORT;
        op.value = code->val32(word);
        return ASB_OPERAND_OK;
    }
}
// Writes the operand in its encoding at the stream's position; an array
// writes its count and then items (at most 255 of them). False when the
// stream refuses the bytes or the array is too long.
bool WriteAsbOperand(Stream *code, const AsbOperand &op);

// Jump targets of one function: code-area address to label name.
typedef std::unordered_map<uint32_t, std::string> AsbLabelMap;

// One line of an assembly text: its comment removed and its ends trimmed,
// never empty, with its 1-based number among all physical lines.
struct AsbLine
{
    std::string str;
    int line_num = 0;
};

// What assembling one function block keeps between its lines.
struct AsbFunctionState;

// Placeholder of an operand that refers forward (to a label or function
// defined later), overwritten once the target is known.
const uint32_t ASB_PLACEHOLDER = 0xDEADC0DE;

class AsbFile : public BaseFile
{
private:
    std::string name;
    AsbStringTable strings;
    AsbFunctionTable functions;
    // While assembling: the address of each function operand whose function
    // was not yet defined, with the function's name.
    std::map<uint32_t, std::string> func_refs;

    // The speaker of every string that has one, computed in one pass over
    // all code: string offset to speaker number. Gives the same answer as
    // GetTalker for each string offset that GetNonFuncString accepts.
    void FindAllTalkers(std::unordered_map<uint32_t, int32_t> &talkers) const;

    // The text of the string at this offset when there is one that is not
    // a function name, else null.
    const std::string *NonFuncString(uint32_t offset) const;

    // The operand of the kind that an operand's text gives, for an
    // instruction whose operands are all; labels and functions not yet
    // defined get the placeholder and a fixup. False with a message of the
    // line.
    bool OperandFromText(int kind, const std::string &arg, const std::vector<std::string> &all, int line_num,
                         AsbFunctionState &state, AsbOperand &op);

    // The text of one operand for the assembly text, and what it adds to the
    // line's comment; code stands after the operand. False with a message
    // when the operand cannot be written.
    bool FormatOperand(const AsbOperand &op, Stream *code, const AsbLabelMap &labels, std::string &text,
                       std::string &comment) const;

public:
    AsbFile();
    virtual ~AsbFile();

    virtual bool Load(const uint8_t *buf, uint64_t size) override;
    // A new[] buffer with the image, or null; *psize receives its length.
    virtual uint8_t *Save(uint64_t *psize) override;

    void Reset();

    const std::string &GetName() const { return name; }
    const std::vector<AsbString> &GetStrings() const { return strings.All(); }
    const std::vector<AsbFunction> &GetFunctions() const { return functions.All(); }

    // Lookups; the first match in table order wins.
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

    // Assembles the text of a file (up to its first NUL), replacing the
    // object's contents. False with a message on the first error; the
    // object then holds what was built so far, which callers discard.
    bool Assemble(const std::string &path);
    // As above, from bytes in memory (up to the first NUL).
    bool Assemble(const uint8_t *data, size_t size);

    bool AssembleCommon(const std::string &text);
    // The strings section, from the queue's front; consumes its lines.
    bool AssembleStrings(std::queue<AsbLine> &lines);
    // One function block, from the queue's front; count is the running
    // code-area address, advanced by every byte written.
    bool AssembleFunction(std::queue<AsbLine> &lines, uint64_t &count);

    // Cuts the line at the first ";" outside double quotes.
    void RemoveComments(std::string &line) const;
    // The part of a string line before its comment, trimmed.
    std::string UsefulString(const std::string &line) const;
    // Splits a string line at its first "=" outside quotes; false for an
    // empty line or one without it.
    bool GetAssignment(const std::string &line, std::string &name, std::string &value) const;
    // The text of a string value, escapes read; false for a quoted value
    // without its closing quote.
    bool ParseString(const std::string &value, std::string &text) const;
    bool IsNumber(const std::string &text) const;
    // Writes the value at a code-area address inside a function's code;
    // false when no function holds all four bytes there.
    bool WriteAtAbsoluteAddress(uint32_t address, uint32_t value);
};

#endif
