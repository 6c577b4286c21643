// The script binaries: the instruction and speaker tables, the string and
// function tables, loading and saving the image, the one decoding and
// encoding of operands, and the walks over code that the speaker search
// makes. The disassembler and the assembler stand on these.
#include "AsbFile.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "MemoryStream.h"
#include "ReadOnlyMemoryStream.h"
#include "Stream.h"
#include "debug.h"

namespace
{

// Both strings are used only as the first argument of DebugPrintf, so every message from Load or
// Save starts with the same signature text.
const char LOAD_FN[] = "virtual bool AsbFile::Load(const uint8_t*, size_t)";
const char SAVE_FN[] = "virtual uint8_t* AsbFile::Save(size_t*)";

// Matches the 0x01 entry of inst_defs. The walk below treats this opcode on its own and decodes
// every other opcode through the table.
const uint8_t OPCODE_PUSHC = 0x01;

// pushc any value, then calln of native 0x1D or 0x1E with two arguments.
bool is_speaker_call(const uint8_t *p)
{
    // Checks the 11 bytes at p: a pushc with any four-byte value; then calln (0x29) whose
    // four-byte native operand is 0x1D or 0x1E in its first byte with three zero bytes; then an
    // argument count of 2. The caller must make sure that SPEAKER_CALL_SIZE bytes are readable.
    return p[0] == OPCODE_PUSHC && p[5] == 0x29 && (p[6] == 0x1D || p[6] == 0x1E) && p[7] == 0 && p[8] == 0 &&
           p[9] == 0 && p[10] == 2;
}

// 11 bytes = pushc (1 opcode + 4 value) + calln (1 opcode + 4 native + 1 count). It is the exact
// length of the pattern that is_speaker_call checks.
const size_t SPEAKER_CALL_SIZE = 11;

// The answer of a walk_speakers visitor. StopFunction ends the walk of the current code block
// only; the callers then go on with the next function.
enum class WalkStep
{
    Continue,
    StopFunction,
};

// Walks a code block instruction by instruction the way the speaker search
// does, calling visit(value, speaker, room_for_call, shows_text) at every
// pushc: value is its operand, speaker the value of the last speaker call
// so far in the block (-1 before the first), room_for_call whether six bytes
// follow the operand, shows_text whether those bytes are calln @native00, 1.
// The walk ends at the end of the block, at an undecodable instruction, or
// when visit asks for it.
template <typename Visit>
void walk_speakers(const std::vector<uint8_t> &code, Visit &&visit)
{
    // A fresh stream and a speaker of -1 for every block, so a speaker call in one function never
    // carries over to the next.
    ReadOnlyMemoryStream s(code.data(), code.size());
    AsbOperand op;
    int32_t speaker = -1;

    while (s.Remaining() != 0)
    {
        uint8_t opcode;
        // An unknown opcode ends the walk quietly; the text searches have no error path.
        if (!s.Read(&opcode, 1) || opcode >= ASB_NUM_OPCODES)
            return;

        if (opcode != OPCODE_PUSHC)
        {
            // Operands of the other instructions are only decoded to step over them; array values
            // are not kept.
            for (int kind : inst_defs[opcode].operands)
                if (ReadAsbOperand(&s, kind, op, false) != ASB_OPERAND_OK)
                    return;
            continue;
        }

        // The pushc operand is OPERAND_VAL: four bytes, with the value passed to visit.
        if (ReadAsbOperand(&s, OPERAND_VAL, op, false) != ASB_OPERAND_OK)
            return;

        // sizeof(native0_call) is 6, so room means that a whole calln with a native operand and a
        // count could follow the operand.
        bool room = s.Remaining() >= sizeof(native0_call);
        bool shows_text = s.LooksAt(native0_call, sizeof(native0_call));
        // visit is called before the speaker-call check. The value of a pushc that starts a
        // speaker call is therefore seen with the speaker from before that call.
        if (visit(op.value, speaker, room, shows_text) == WalkStep::StopFunction)
            return;

        // When the pushc just read is followed by pushc, calln 0x1D/0x1E, 2, its own value (the
        // first of the two arguments) becomes the speaker. The 11 bytes are skipped, so the second
        // pushc is never passed to visit.
        if (s.Remaining() >= SPEAKER_CALL_SIZE && is_speaker_call(s.Here()))
        {
            speaker = (int32_t)op.value;
            s.Seek(SPEAKER_CALL_SIZE, 1);
        }
    }
}

} // namespace

// calln (0x29), native 0 as four zero bytes, and an argument count of 1. Both walk_speakers and
// the disassembler compare the bytes after a pushc against these six bytes.
const uint8_t native0_call[6] = {0x29, 0x00, 0x00, 0x00, 0x00, 0x01};

// Indexed directly by opcode after a check against ASB_NUM_OPCODES, so entry i must describe
// opcode i. The operand kinds are listed in the order their bytes follow the opcode.
const std::vector<AsbInstDef> inst_defs = {
    {0x00, "nop", {}},
    {0x01, "pushc", {OPERAND_VAL}},
    {0x02, "pushv", {OPERAND_LOCAL}},
    {0x03, "op3", {OPERAND_S32}},
    {0x04, "op4", {OPERAND_S32}},
    {0x05, "pushret", {}},
    {0x06, "popd", {}},
    {0x07, "pop", {OPERAND_LOCAL}},
    {0x08, "op8", {OPERAND_S32}},
    {0x09, "op9", {OPERAND_S32}},
    {0x0A, "asgn", {OPERAND_LOCAL, OPERAND_S32}},
    {0x0B, "opB", {OPERAND_S32}},
    {0x0C, "opC", {OPERAND_S32}},
    {0x0D, "inc", {OPERAND_LOCAL}},
    {0x0E, "dec", {OPERAND_LOCAL}},
    {0x0F, "opF", {OPERAND_S32}},
    {0x10, "op10", {OPERAND_S32}},
    {0x11, "copy", {}},
    {0x12, "neg", {}},
    {0x13, "add", {}},
    {0x14, "sub", {}},
    {0x15, "mult", {}},
    {0x16, "div", {}},
    {0x17, "mod", {}},
    {0x18, "and", {}},
    {0x19, "or", {}},
    {0x1A, "not", {}},
    {0x1B, "eq", {}},
    {0x1C, "neq", {}},
    {0x1D, "lt", {}},
    {0x1E, "gt", {}},
    {0x1F, "lte", {}},
    {0x20, "gte", {}},
    {0x21, "jmp", {OPERAND_LABEL}},
    {0x22, "jz", {OPERAND_LABEL}},
    {0x23, "jnz", {OPERAND_LABEL}},
    {0x24, "jmpa", {OPERAND_ARRAY}},
    {0x25, "op25", {OPERAND_S32}},
    {0x26, "op26", {OPERAND_S32, OPERAND_S32}},
    {0x27, "call", {OPERAND_FUNC, OPERAND_U8}},
    {0x28, "op28", {OPERAND_S32, OPERAND_S32, OPERAND_U8}},
    {0x29, "calln", {OPERAND_NATIVE, OPERAND_U8}},
    {0x2A, "retp", {}},
    {0x2B, "ret", {}},
    {0x2C, "op2C", {}},
};

// Neutral labels: the assembly text uses them only in comments.
const std::vector<std::string> char_names = {
    "Nobody",
    "Speaker 01", "Speaker 02", "Speaker 03", "Speaker 04", "Speaker 05", "Speaker 06", "Speaker 07",
    "Speaker 08", "Speaker 09", "Speaker 10", "Speaker 11", "Speaker 12", "Speaker 13", "Speaker 14",
    "Voice", "Announcer", "Crowd", "Everyone", "Man", "Woman", "Boy",
    "Girl", "Old man", "Old woman", "Soldier", "Student", "Unknown", "Other",
};

// big_endian starts false. Load and Save pass every header and table field through val32.
AsbFile::AsbFile()
{
    big_endian = false;
}

AsbFile::~AsbFile()
{
}

// Load calls this first. A Load that fails part-way keeps the name, strings and functions read
// before the failure.
void AsbFile::Reset()
{
    name.clear();
    strings.Clear();
    functions.Clear();
    func_refs.clear();
}

// ---- String and function tables ----

AsbStringTable::AddResult AsbStringTable::Add(const std::string &text, const std::string *name)
{
    // Keeps every offset and its trailing NUL inside 32 bits. With end = 0xFFFFFFF0, a 15-byte
    // text gives 15 >= 15 and NO_ROOM; a 14-byte text is added at 0xFFFFFFF0. Once end is
    // 0xFFFFFFFF, even an empty text is refused.
    if (end > 0xFFFFFFFFu || text.size() >= 0xFFFFFFFFu - end)
        return NO_ROOM;
    if (name && by_name.find(*name) != by_name.end())
        return NAME_TAKEN;

    AsbString str;
    str.str = text;
    str.offset = (uint32_t)end;

    by_offset.emplace(str.offset, strings.size());
    // emplace does not replace an existing key. A duplicate text therefore keeps the offset of its
    // first copy in OffsetOf, while AtOffset finds both copies.
    by_text.emplace(text, str.offset);
    if (name)
        by_name.emplace(*name, strings.size());
    strings.push_back(std::move(str));
    // Each string takes its length plus one NUL byte. This is exactly how Save writes the table,
    // so an offset equals the string's position from the table start.
    end += text.size() + 1;
    return ADDED;
}

// end returns to 0, so the next Add gets offset 0 again.
void AsbStringTable::Clear()
{
    strings.clear();
    by_offset.clear();
    by_text.clear();
    by_name.clear();
    end = 0;
}

// Only an offset where a string starts is found; an offset into the middle of a string gives
// nullptr. The pointer stays valid only until a later Add may grow the vector.
const AsbString *AsbStringTable::AtOffset(uint32_t offset) const
{
    auto it = by_offset.find(offset);
    return (it == by_offset.end()) ? nullptr : &strings[it->second];
}

uint32_t AsbStringTable::OffsetOf(const std::string &text) const
{
    auto it = by_text.find(text);
    return (it == by_text.end()) ? ASB_NOT_FOUND : it->second;
}

const AsbString *AsbStringTable::Named(const std::string &name) const
{
    auto it = by_name.find(name);
    return (it == by_name.end()) ? nullptr : &strings[it->second];
}

// A second function with an existing name is stored, but IndexOf keeps returning the first one's
// index.
uint32_t AsbFunctionTable::Add(AsbFunction func)
{
    uint32_t idx = (uint32_t)functions.size();
    by_name.emplace(func.name, idx);
    functions.push_back(std::move(func));
    return idx;
}

void AsbFunctionTable::Clear()
{
    functions.clear();
    by_name.clear();
}

uint32_t AsbFunctionTable::IndexOf(const std::string &name) const
{
    auto it = by_name.find(name);
    return (it == by_name.end()) ? ASB_NOT_FOUND : it->second;
}

// ---- Lookups ----

bool AsbFile::GetString(uint32_t offset, std::string &text) const
{
    const AsbString *str = strings.AtOffset(offset);
    if (!str)
        return false;
    text = str->str;
    return true;
}

// A string whose text is also a function name counts as a name, not as shown text. Such strings
// get no str_ name in operands and no speaker.
const std::string *AsbFile::NonFuncString(uint32_t offset) const
{
    const AsbString *str = strings.AtOffset(offset);
    if (!str || functions.IndexOf(str->str) != ASB_NOT_FOUND)
        return nullptr;
    return &str->str;
}

bool AsbFile::GetNonFuncString(uint32_t offset, std::string &text) const
{
    const std::string *found = NonFuncString(offset);
    if (!found)
        return false;
    text = *found;
    return true;
}

uint32_t AsbFile::FindString(const std::string &text) const
{
    return strings.OffsetOf(text);
}

uint32_t AsbFile::GetFunctionIdx(const std::string &name) const
{
    return functions.IndexOf(name);
}

// A linear search for a block that starts exactly at address. An address inside a block finds
// nothing.
const AsbFunction *AsbFile::FindFunc(uint32_t address) const
{
    for (const AsbFunction &f : functions.All())
    {
        if (f.code_offset == address)
            return &f;
    }
    return nullptr;
}

// ---- Image ----

bool AsbFile::Load(const uint8_t *buf, uint64_t size)
{
    Reset();

    ReadOnlyMemoryStream stream(buf, size);
    ASBHeader hdr;

    if (!stream.Read(&hdr, sizeof(hdr)))
    {
        DebugPrintf("%s: Failed to read header.\n", LOAD_FN);
        return false;
    }

    // The name runs to the first NUL, or fills the whole field when it has none.
    name.assign(hdr.name, strnlen(hdr.name, sizeof(hdr.name)));

    const uint32_t funcs_offset = val32(hdr.funcs_offset);
    const uint32_t num_funcs = val32(hdr.num_funcs);
    const uint32_t code_offset = val32(hdr.code_offset);
    const uint32_t strings_offset = val32(hdr.strings_offset);
    const uint32_t strings_size = val32(hdr.strings_size);

    // strings_offset is taken from the start of the data (origin 0), like every Seek in this
    // method.
    if (!stream.Seek(strings_offset, 0))
    {
        DebugPrintf("%s: Premature end of file.\n", LOAD_FN);
        return false;
    }

    // A table that ends past the data can only end in a failed read; refuse
    // it before reading anything.
    const uint64_t strings_end = (uint64_t)strings_offset + strings_size;
    // Example: offset 0x100 with size 0x20 ends at 0x120. With 0x110 bytes of data this is
    // refused.
    if (strings_end > size)
    {
        DebugPrintf("%s: Failed to read a string.\n", LOAD_FN);
        return false;
    }

    std::string text;
    // Reading goes on until the position lands exactly on strings_end. An empty table (size 0)
    // adds no string.
    while (stream.Tell() != strings_end)
    {
        // The table gives the string the offset of the position: the strings
        // are read back to back from the start of the table.
        if (!stream.ReadCString(text) || strings.Add(text) != AsbStringTable::ADDED)
        {
            DebugPrintf("%s: Failed to read a string.\n", LOAD_FN);
            return false;
        }
    }

    if (!stream.Seek(funcs_offset, 0))
    {
        DebugPrintf("%s: Premature end of file (2).\n", LOAD_FN);
        return false;
    }

    // Computed in 64 bits, so a huge num_funcs cannot wrap and pass the room check against the
    // bytes left.
    const uint64_t table_size = (uint64_t)num_funcs * sizeof(ASBFuncDef);
    if (table_size > size - stream.Tell())
    {
        DebugPrintf("%s: Failed to read functions definitions.\n", LOAD_FN);
        return false;
    }

    std::vector<ASBFuncDef> defs(num_funcs);
    if (num_funcs != 0 && !stream.Read(defs.data(), table_size))
    {
        DebugPrintf("%s: Failed to read functions definitions.\n", LOAD_FN);
        return false;
    }

    functions.Reserve(num_funcs);

    for (uint32_t i = 0; i < num_funcs; i++)
    {
        const ASBFuncDef &def = defs[i];
        AsbFunction func;

        // name_offset must be the exact start of a string that is already loaded, which is why the
        // strings are read before the function table.
        if (!GetString(val32(def.name_offset), func.name))
        {
            DebugPrintf("%s: Failed to get function %" PRId64 " name.\n", LOAD_FN, (int64_t)i);
            return false;
        }

        // The block offset is relative to the header's code_offset. The disassembler adds it to
        // the position in the block to get the label addresses.
        func.code_offset = val32(def.code_offset);
        func.num_params = val32(def.num_params);
        func.num_locals = val32(def.num_locals);

        // The sum is taken in 64 bits so that it cannot wrap around to an
        // unrelated place inside the data.
        const uint64_t start = (uint64_t)code_offset + func.code_offset;
        if (start > size || !stream.Seek((int64_t)start, 0))
        {
            DebugPrintf("%s: Failed to seek to code start (function %s).\n", LOAD_FN, func.name.c_str());
            return false;
        }

        const uint32_t code_size = val32(def.code_size);
        // The size is compared with the bytes left after the seek, so the read below cannot run
        // past the data.
        if (code_size > size - stream.Tell())
        {
            DebugPrintf("%s: Failed to read function %s.\n", LOAD_FN, func.name.c_str());
            return false;
        }

        func.code.resize(code_size);
        if (code_size != 0 && !stream.Read(func.code.data(), code_size))
        {
            DebugPrintf("%s: Failed to read function %s.\n", LOAD_FN, func.name.c_str());
            return false;
        }

        // A function enters the table only once its name and code were read. Its index is its
        // place in the file's table.
        functions.Add(std::move(func));
    }

    return true;
}

uint8_t *AsbFile::Save(uint64_t *psize)
{
    ASBHeader hdr;
    memset(&hdr, 0, sizeof(hdr));

    // There must be room for at least one NUL after the name. The memset above already zeroed the
    // field.
    if (name.size() >= sizeof(hdr.name))
    {
        DebugPrintf("%s: Script name \"%s\" is too long: %zu bytes, at most %zu fit in the header.\n", SAVE_FN,
                    name.c_str(), name.size(), sizeof(hdr.name) - 1);
        return nullptr;
    }

    memcpy(hdr.name, name.data(), name.size());

    // The code starts right after the header and the function table, which is also where
    // funcs_offset points.
    const uint64_t code_offset64 = sizeof(ASBHeader) + (uint64_t)functions.Count() * sizeof(ASBFuncDef);
    if (code_offset64 > 0xFFFFFFFFu)
    {
        DebugPrintf("%s: The code of the script is too big.\n", SAVE_FN);
        return nullptr;
    }
    const uint32_t num_funcs = (uint32_t)functions.Count();
    const uint32_t code_offset = (uint32_t)code_offset64;

    hdr.funcs_offset = val32((uint32_t)sizeof(ASBHeader));
    hdr.num_funcs = val32(num_funcs);
    hdr.code_offset = val32(code_offset);

    std::vector<ASBFuncDef> defs(num_funcs);
    // packed is the code address where the next block will be written, relative to code_offset.
    uint64_t packed = 0;

    for (uint32_t i = 0; i < num_funcs; i++)
    {
        const AsbFunction &func = functions[i];
        // Save adds no strings. Every function name must already be in the string table to get a
        // name offset.
        uint32_t name_offset = FindString(func.name);
        if (name_offset == ASB_NOT_FOUND)
        {
            DebugPrintf("%s: Internal error.\n", SAVE_FN);
            return nullptr;
        }

        // The blocks are written back to back in table order; a table that
        // placed them elsewhere would describe code that is not there.
        if (func.code_offset != packed)
        {
            DebugPrintf("%s: Function %s starts at code address 0x%x, but written in table order its code "
                        "would start at 0x%" PRIx64 ".\n",
                        SAVE_FN, func.name.c_str(), func.code_offset, packed);
            return nullptr;
        }

        packed += func.code.size();
        // Keeps code_offset + packed within 32 bits, so every block's offset and end fit the
        // fields written below.
        if (packed > 0xFFFFFFFFu - code_offset)
        {
            DebugPrintf("%s: The code of the script is too big.\n", SAVE_FN);
            return nullptr;
        }

        ASBFuncDef &def = defs[i];
        def.name_offset = val32(name_offset);
        def.num_params = val32(func.num_params);
        def.num_locals = val32(func.num_locals);
        def.code_offset = val32(func.code_offset);
        def.code_size = val32((uint32_t)func.code.size());
    }

    MemoryStream stream;

    // The header is written here with the sizes and the strings offset still zero. It is written
    // again at offset 0 once they are known.
    if (!stream.Write(&hdr, sizeof(hdr)))
        return nullptr;

    if (num_funcs != 0 && !stream.Write(defs.data(), defs.size() * sizeof(ASBFuncDef)))
        return nullptr;

    for (const AsbFunction &func : functions.All())
    {
        if (!func.code.empty() && !stream.Write(func.code.data(), func.code.size()))
            return nullptr;
    }

    // Taken before alignment, so code_size counts only code bytes and not the padding before the
    // strings.
    hdr.code_size = val32((uint32_t)(stream.Tell() - code_offset));

    if (!stream.Align(4))
        return nullptr;

    const uint64_t strings_offset = stream.Tell();
    hdr.strings_offset = val32((uint32_t)strings_offset);

    static const uint8_t nul = 0;
    // The strings are written in table order, each with one NUL, which reproduces the offsets that
    // Add gave them.
    for (const AsbString &str : strings.All())
    {
        if (!str.str.empty() && !stream.Write(str.str.data(), str.str.size()))
            return nullptr;
        if (!stream.Write(&nul, 1))
            return nullptr;
    }

    const uint64_t file_size = stream.GetSize();
    if (file_size > 0xFFFFFFFFu)
    {
        DebugPrintf("%s: The script is too big: 0x%" PRIx64 " bytes do not fit in its 32-bit offsets.\n", SAVE_FN,
                    file_size);
        return nullptr;
    }
    hdr.file_size = val32((uint32_t)file_size);
    // The string table runs from its offset to the end of the file.
    hdr.strings_size = val32((uint32_t)(file_size - strings_offset));

    if (!stream.Seek(0, 0) || !stream.Write(&hdr, sizeof(hdr)))
        return nullptr;

    uint8_t *buf = stream.GetMemory(true);
    if (!buf)
        return nullptr;

    *psize = file_size;
    return buf;
}

// ---- Operands ----

uint64_t AsbOperandSize(int kind, uint32_t count)
{
    // Example: an array of 3 values takes 1 count byte + 12 = 13 bytes. s32, value, function,
    // native and label operands take 4 bytes.
    switch (kind)
    {
    case OPERAND_LOCAL:
    case OPERAND_U8:
        return 1;
    case OPERAND_ARRAY:
        return 1 + 4 * (uint64_t)count;
    default:
        return 4;
    }
}

bool WriteAsbOperand(Stream *code, const AsbOperand &op)
{
    switch (op.kind)
    {
    case OPERAND_LOCAL:
    case OPERAND_U8:
    {
        // A local slot or u8 value above 0xFF is refused rather than truncated.
        if (op.value > 0xFF)
            return false;
        uint8_t v = (uint8_t)op.value;
        return code->Write(&v, 1);
    }

    case OPERAND_ARRAY:
    {
        // The count is one byte, so an array of more than 255 values cannot be encoded and is
        // refused.
        if (op.items.size() > 0xFF)
            return false;
        uint8_t count = (uint8_t)op.items.size();
        if (!code->Write(&count, 1))
            return false;
        for (uint32_t v : op.items)
            if (!code->Write32(v))
                return false;
        return true;
    }

    default:
        return code->Write32(op.value);
    }
}

// On false, the stream stays wherever the failed read left it, so the caller cannot resume from
// the instruction start.
bool AsbFile::SkipInstruction(Stream *stream) const
{
    uint8_t opcode;
    if (!stream->Read(&opcode, 1) || opcode >= ASB_NUM_OPCODES)
        return false;

    AsbOperand op;
    for (int kind : inst_defs[opcode].operands)
        if (ReadAsbOperand(stream, kind, op, false) != ASB_OPERAND_OK)
            return false;

    return true;
}

// ---- Speakers ----

std::string AsbFile::GetTalker(uint32_t offset) const
{
    // Texts that are function names, or offsets that start no string, have no speaker.
    if (!NonFuncString(offset))
        return std::string();

    // Functions are searched in table order, and the first function that yields a speaker decides
    // the result.
    for (const AsbFunction &func : functions.All())
    {
        int32_t found = -1;

        walk_speakers(func.code, [&](uint32_t value, int32_t speaker, bool room, bool shows_text) {
            if (value != offset)
                return WalkStep::Continue;
            // Fewer than six bytes after this pushc end the search in this function, even when a
            // later pushc of the same text has room.
            if (!room)
                return WalkStep::StopFunction;
            // A match needs a pushc of the text followed by calln @native00, 1 after a speaker
            // call earlier in the same block.
            if (shows_text && speaker >= 0)
            {
                // A speaker number past the table ends this function's search.
                if ((size_t)speaker < char_names.size())
                    found = speaker;
                return WalkStep::StopFunction;
            }
            return WalkStep::Continue;
        });

        if (found >= 0)
            return char_names[(size_t)found];
    }

    return std::string();
}

// Unlike GetTalker, this does one walk per function for all texts at once. The first speaker found
// for a text is kept.
void AsbFile::FindAllTalkers(std::unordered_map<uint32_t, int32_t> &talkers) const
{
    talkers.clear();

    // Texts whose search ended in the current function without a result
    // (a speaker number past the table); later functions may still give one.
    std::unordered_set<uint32_t> stopped;

    for (const AsbFunction &func : functions.All())
    {
        // stopped is reset for each function, so a text blocked in one function can still get a
        // speaker from a later one.
        stopped.clear();

        walk_speakers(func.code, [&](uint32_t value, int32_t speaker, bool, bool shows_text) {
            // The search for one text stops in a function when too few bytes
            // follow its pushc; every later pushc in that block is then short
            // as well, so going on changes no result.
            if (!shows_text || speaker < 0)
                return WalkStep::Continue;
            // Any offset that starts a string qualifies here, function names included.
            // DisassembleCommon checks NonFuncString before it prints a speaker.
            if (!strings.AtOffset(value))
                return WalkStep::Continue;
            if (talkers.find(value) != talkers.end() || stopped.find(value) != stopped.end())
                return WalkStep::Continue;

            // A speaker number past char_names gives no result and only blocks this text for the
            // rest of the current function.
            if ((size_t)speaker < char_names.size())
                talkers.emplace(value, speaker);
            else
                stopped.insert(value);
            return WalkStep::Continue;
        });
    }
}

