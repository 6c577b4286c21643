#include "AsbFile.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "FixedMemoryStream.h"
#include "MemoryStream.h"
#include "Stream.h"
#include "UtilsFile.h"
#include "UtilsText.h"
#include "debug.h"

namespace
{

const char LOAD_FN[] = "virtual bool AsbFile::Load(const uint8_t*, size_t)";
const char SAVE_FN[] = "virtual uint8_t* AsbFile::Save(size_t*)";
const char INSTRUCTION_FN[] = "bool AsbFile::DisassembleInstruction(Stream*, Stream*, uint32_t, const "
                              "std::unordered_map<unsigned int, std::basic_string<char> >&) const";
const char LABELS_FN[] = "bool AsbFile::BuildLabels(const AsbFunction&, std::unordered_map<unsigned int, "
                         "std::basic_string<char> >&) const";
const char FUNCTION_FN[] = "bool AsbFile::DisassembleFunction(const AsbFunction&, Stream*) const";

const uint32_t NOT_FOUND = 0xFFFFFFFF;
const uint8_t OPCODE_PUSHC = 0x01;

std::string fmt(const char *format, ...) TT_PRINTF_FORMAT(1, 2);

// A short formatted piece of text (numbers and names of a few bytes).
std::string fmt(const char *format, ...)
{
    char buf[64];
    va_list args;
    va_start(args, format);
    int len = vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    if (len < 0)
        return std::string();
    if ((size_t)len < sizeof(buf))
        return std::string(buf, (size_t)len);

    std::string big((size_t)len + 1, '\0');
    va_start(args, format);
    vsnprintf(&big[0], big.size(), format, args);
    va_end(args);
    big.resize((size_t)len);
    return big;
}

// Writes a piece of text; an empty piece writes nothing and succeeds.
bool write_text(Stream *out, const std::string &text)
{
    if (text.empty())
        return true;
    return out->Write(text.data(), text.size());
}

uint32_t read_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// "label_" and four hexadecimal digits up to 0xFFFF, as many as needed above.
std::string label_name(uint32_t address)
{
    if (address <= 0xFFFF)
        return "label_" + Utils::UnsignedToHexString((uint16_t)address, true, false);
    return "label_" + Utils::UnsignedToHexString(address, false, false);
}

// pushc any value, then calln of native 0x1D or 0x1E with two arguments.
bool is_speaker_call(const uint8_t *p)
{
    return p[0] == OPCODE_PUSHC && p[5] == 0x29 && (p[6] == 0x1D || p[6] == 0x1E) && p[7] == 0 && p[8] == 0 &&
           p[9] == 0 && p[10] == 2;
}

const size_t SPEAKER_CALL_SIZE = 11;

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
    const uint8_t *p = code.data();
    const size_t n = code.size();
    size_t pos = 0;
    int32_t speaker = -1;

    while (pos < n)
    {
        uint8_t op = p[pos++];
        if (op != OPCODE_PUSHC)
        {
            if (op >= ASB_NUM_OPCODES)
                return;
            for (int kind : inst_defs[op].operands)
            {
                size_t skip;
                switch (kind)
                {
                case OPERAND_LOCAL:
                case OPERAND_U8:
                    skip = 1;
                    break;
                case OPERAND_ARRAY:
                    if (n - pos < 1)
                        return;
                    skip = 4 * (size_t)p[pos];
                    pos++;
                    break;
                default:
                    skip = 4;
                    break;
                }
                if (n - pos < skip)
                    return;
                pos += skip;
            }
            continue;
        }

        if (n - pos < 4)
            return;
        uint32_t value = read_le32(p + pos);
        pos += 4;

        bool room = (n - pos) >= sizeof(native0_call);
        bool shows_text = room && memcmp(p + pos, native0_call, sizeof(native0_call)) == 0;
        if (visit(value, speaker, room, shows_text) == WalkStep::StopFunction)
            return;

        if (n - pos >= SPEAKER_CALL_SIZE && is_speaker_call(p + pos))
        {
            speaker = (int32_t)value;
            pos += SPEAKER_CALL_SIZE;
        }
    }
}

} // namespace

const uint8_t native0_call[6] = {0x29, 0x00, 0x00, 0x00, 0x00, 0x01};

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

AsbFile::AsbFile()
{
    big_endian = false;
}

AsbFile::~AsbFile()
{
}

void AsbFile::Reset()
{
    name.clear();
    strings.clear();
    functions.clear();
    strings_map.clear();
    functions_map.clear();
    func_refs.clear();
    string_by_offset.clear();
    offset_by_text.clear();
    function_by_name.clear();
}

void AsbFile::AddString(const AsbString &str)
{
    string_by_offset.emplace(str.offset, strings.size());
    offset_by_text.emplace(str.str, str.offset);
    strings.push_back(str);
}

void AsbFile::AddFunction(AsbFunction func)
{
    function_by_name.emplace(func.name, (uint32_t)functions.size());
    functions.push_back(std::move(func));
}

bool AsbFile::GetString(uint32_t offset, std::string &text) const
{
    auto it = string_by_offset.find(offset);
    if (it == string_by_offset.end())
        return false;
    text = strings[it->second].str;
    return true;
}

bool AsbFile::IsNonFuncString(uint32_t offset, const std::string **text) const
{
    auto it = string_by_offset.find(offset);
    if (it == string_by_offset.end())
        return false;
    const std::string &str = strings[it->second].str;
    if (function_by_name.find(str) != function_by_name.end())
        return false;
    if (text)
        *text = &str;
    return true;
}

bool AsbFile::GetNonFuncString(uint32_t offset, std::string &text) const
{
    const std::string *found;
    if (!IsNonFuncString(offset, &found))
        return false;
    text = *found;
    return true;
}

uint32_t AsbFile::FindString(const std::string &text) const
{
    auto it = offset_by_text.find(text);
    return (it == offset_by_text.end()) ? NOT_FOUND : it->second;
}

uint32_t AsbFile::GetFunctionIdx(const std::string &name) const
{
    auto it = function_by_name.find(name);
    return (it == function_by_name.end()) ? NOT_FOUND : it->second;
}

const AsbFunction *AsbFile::FindFunc(uint32_t address) const
{
    for (const AsbFunction &f : functions)
    {
        if (f.code_offset == address)
            return &f;
    }
    return nullptr;
}

bool AsbFile::Load(const uint8_t *buf, uint64_t size)
{
    Reset();

    FixedMemoryStream stream(const_cast<uint8_t *>(buf), size);
    ASBHeader hdr;

    if (!stream.Read(&hdr, sizeof(hdr)))
    {
        DebugPrintf("%s: Failed to read header.\n", LOAD_FN);
        return false;
    }

    name.assign(hdr.name, strnlen(hdr.name, sizeof(hdr.name)));

    const uint32_t funcs_offset = val32(hdr.funcs_offset);
    const uint32_t num_funcs = val32(hdr.num_funcs);
    const uint32_t code_offset = val32(hdr.code_offset);
    const uint32_t strings_offset = val32(hdr.strings_offset);
    const uint32_t strings_size = val32(hdr.strings_size);

    if (!stream.Seek(strings_offset, 0))
    {
        DebugPrintf("%s: Premature end of file.\n", LOAD_FN);
        return false;
    }

    // A table that ends past the data can only end in a failed read; refuse
    // it before reading anything.
    const uint64_t strings_end = (uint64_t)strings_offset + strings_size;
    if (strings_end > size)
    {
        DebugPrintf("%s: Failed to read a string.\n", LOAD_FN);
        return false;
    }

    while (stream.Tell() != strings_end)
    {
        AsbString str;
        str.offset = (uint32_t)(stream.Tell() - strings_offset);
        if (!stream.ReadCString(str.str))
        {
            DebugPrintf("%s: Failed to read a string.\n", LOAD_FN);
            return false;
        }
        AddString(str);
    }

    if (!stream.Seek(funcs_offset, 0))
    {
        DebugPrintf("%s: Premature end of file (2).\n", LOAD_FN);
        return false;
    }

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

    functions.reserve(num_funcs);

    for (uint32_t i = 0; i < num_funcs; i++)
    {
        const ASBFuncDef &def = defs[i];
        AsbFunction func;

        if (!GetString(val32(def.name_offset), func.name))
        {
            DebugPrintf("%s: Failed to get function %" PRId64 " name.\n", LOAD_FN, (int64_t)i);
            return false;
        }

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

        AddFunction(std::move(func));
    }

    return true;
}

uint8_t *AsbFile::Save(uint64_t *psize)
{
    ASBHeader hdr;
    memset(&hdr, 0, sizeof(hdr));

    if (name.size() >= sizeof(hdr.name))
    {
        DebugPrintf("%s: Script name \"%s\" is too long: %zu bytes, at most %zu fit in the header.\n", SAVE_FN,
                    name.c_str(), name.size(), sizeof(hdr.name) - 1);
        return nullptr;
    }

    memcpy(hdr.name, name.data(), name.size());

    const uint32_t num_funcs = (uint32_t)functions.size();
    const uint32_t code_offset = (uint32_t)(sizeof(ASBHeader) + (uint64_t)num_funcs * sizeof(ASBFuncDef));

    hdr.funcs_offset = val32((uint32_t)sizeof(ASBHeader));
    hdr.num_funcs = val32(num_funcs);
    hdr.code_offset = val32(code_offset);

    std::vector<ASBFuncDef> defs(num_funcs);
    uint64_t packed = 0;

    for (uint32_t i = 0; i < num_funcs; i++)
    {
        const AsbFunction &func = functions[i];
        uint32_t name_offset = FindString(func.name);
        if (name_offset == NOT_FOUND)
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

    if (!stream.Write(&hdr, sizeof(hdr)))
        return nullptr;

    if (num_funcs != 0 && !stream.Write(defs.data(), defs.size() * sizeof(ASBFuncDef)))
        return nullptr;

    for (const AsbFunction &func : functions)
    {
        if (!func.code.empty() && !stream.Write(func.code.data(), func.code.size()))
            return nullptr;
    }

    hdr.code_size = val32((uint32_t)(stream.Tell() - code_offset));

    if (!stream.Align(4))
        return nullptr;

    const uint64_t strings_offset = stream.Tell();
    hdr.strings_offset = val32((uint32_t)strings_offset);

    static const uint8_t nul = 0;
    for (const AsbString &str : strings)
    {
        if (!str.str.empty() && !stream.Write(str.str.data(), str.str.size()))
            return nullptr;
        if (!stream.Write(&nul, 1))
            return nullptr;
    }

    const uint64_t file_size = stream.GetSize();
    hdr.file_size = val32((uint32_t)file_size);
    hdr.strings_size = val32((uint32_t)(file_size - strings_offset));

    if (!stream.Seek(0, 0) || !stream.Write(&hdr, sizeof(hdr)))
        return nullptr;

    uint8_t *buf = stream.GetMemory(true);
    if (!buf)
        return nullptr;

    *psize = file_size;
    return buf;
}

bool AsbFile::SkipInstruction(Stream *stream) const
{
    uint8_t op;
    if (!stream->Read(&op, 1) || op >= ASB_NUM_OPCODES)
        return false;

    for (int kind : inst_defs[op].operands)
    {
        switch (kind)
        {
        case OPERAND_LOCAL:
        case OPERAND_U8:
            if (!stream->Seek(1, 1))
                return false;
            break;

        case OPERAND_ARRAY:
        {
            uint8_t count;
            if (!stream->Read(&count, 1) || !stream->Seek(4 * (int64_t)count, 1))
                return false;
            break;
        }

        default:
            if (!stream->Seek(4, 1))
                return false;
            break;
        }
    }

    return true;
}

std::string AsbFile::GetTalker(uint32_t offset) const
{
    if (!IsNonFuncString(offset, nullptr))
        return std::string();

    for (const AsbFunction &func : functions)
    {
        int32_t found = -1;

        walk_speakers(func.code, [&](uint32_t value, int32_t speaker, bool room, bool shows_text) {
            if (value != offset)
                return WalkStep::Continue;
            if (!room)
                return WalkStep::StopFunction;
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

void AsbFile::FindAllTalkers(std::unordered_map<uint32_t, int32_t> &talkers) const
{
    talkers.clear();

    // Texts whose search ended in the current function without a result
    // (a speaker number past the table); later functions may still give one.
    std::unordered_set<uint32_t> stopped;

    for (const AsbFunction &func : functions)
    {
        stopped.clear();

        walk_speakers(func.code, [&](uint32_t value, int32_t speaker, bool, bool shows_text) {
            // The search for one text stops in a function when too few bytes
            // follow its pushc; every later pushc in that block is then short
            // as well, so going on changes no result.
            if (!shows_text || speaker < 0)
                return WalkStep::Continue;
            if (string_by_offset.find(value) == string_by_offset.end())
                return WalkStep::Continue;
            if (talkers.find(value) != talkers.end() || stopped.find(value) != stopped.end())
                return WalkStep::Continue;

            if ((size_t)speaker < char_names.size())
                talkers.emplace(value, speaker);
            else
                stopped.insert(value);
            return WalkStep::Continue;
        });
    }
}

std::string AsbFile::MakeString(const std::string &text, bool quote) const
{
    std::string ret;
    ret.reserve(text.size() + 2);

    if (quote)
        ret += '"';

    for (char c : text)
    {
        if (c == '\n')
            ret += "\\n";
        else if (c == '"')
            ret += "\\\"";
        else
            ret += c;
    }

    if (quote)
        ret += '"';

    return ret;
}

bool AsbFile::BuildLabels(const AsbFunction &func, AsbLabelMap &labels) const
{
    labels.clear();

    const size_t n = func.code.size();
    if (n == 0)
        return true;

    // Instruction starts, so that every jump can be checked to lead to one.
    std::vector<bool> starts(n + 1, false);
    std::vector<uint32_t> targets;

    FixedMemoryStream code(const_cast<uint8_t *>(func.code.data()), n);

    while (code.Tell() != n)
    {
        starts[code.Tell()] = true;

        uint8_t op;
        if (!code.Read(&op, 1))
        {
            DebugPrintf("%s: Failed to read opcode.\n", LABELS_FN);
            return false;
        }

        if (op >= ASB_NUM_OPCODES)
        {
            DebugPrintf("%s: opcode 0x%02x is out of bounds.\n", LABELS_FN, op);
            return false;
        }

        for (int kind : inst_defs[op].operands)
        {
            switch (kind)
            {
            case OPERAND_LOCAL:
            case OPERAND_U8:
                if (!code.Seek(1, 1))
                {
                    DebugPrintf("%s: Premature end of function.\n", LABELS_FN);
                    return false;
                }
                break;

            case OPERAND_ARRAY:
            {
                uint8_t count;
                if (!code.Read(&count, 1))
                {
                    DebugPrintf("%s: Cannot read alen.\n", LABELS_FN);
                    return false;
                }
                if (count != 0 && !code.Seek(4 * (int64_t)count, 1))
                {
                    DebugPrintf("%s: Premature end of function (3).\n", LABELS_FN);
                    return false;
                }
                break;
            }

            case OPERAND_LABEL:
            {
                uint32_t address;
                if (!code.Read32(&address))
                {
                    DebugPrintf("%s: Failed to read address.\n", LABELS_FN);
                    return false;
                }
                if (labels.find(address) == labels.end())
                {
                    labels.emplace(address, label_name(address));
                    targets.push_back(address);
                }
                break;
            }

            default:
                if (!code.Seek(4, 1))
                {
                    DebugPrintf("%s: Premature end of function (2).\n", LABELS_FN);
                    return false;
                }
                break;
            }
        }
    }

    // A label line can stand only before an instruction of this function or
    // after its last one; any other target could not be written so that it
    // assembles back to the same jump.
    starts[n] = true;
    for (uint32_t address : targets)
    {
        bool ok = address >= func.code_offset;
        if (ok)
        {
            uint64_t rel = (uint64_t)address - func.code_offset;
            ok = rel <= n && starts[(size_t)rel];
        }
        if (!ok)
        {
            DebugPrintf("%s: Jump target 0x%x is not the start of an instruction of function %s.\n", LABELS_FN,
                        address, func.name.c_str());
            return false;
        }
    }

    return true;
}

bool AsbFile::DisassembleInstruction(Stream *code, Stream *out, uint32_t address, const AsbLabelMap &labels) const
{
    uint8_t op;
    if (!code->Read(&op, 1))
    {
        DebugPrintf("%s: Failed to read opcode.\n", INSTRUCTION_FN);
        return false;
    }

    if (op >= ASB_NUM_OPCODES)
    {
        DebugPrintf("%s: Unrecognized opcode 0x%02x\n", INSTRUCTION_FN, op);
        return false;
    }

    const AsbInstDef &def = inst_defs[op];
    std::string line;
    std::string comment;

    auto lit = labels.find(address);
    if (lit != labels.end())
    {
        line += lit->second;
        line += ":\n";
    }

    line += '\t';
    line += def.name;
    line += '\t';
    if (op == 0x07 || op == 0x21 || op == 0x22 || op == 0x23)
        line += '\t';

    auto add_comment = [&comment](const std::string &text) {
        if (!comment.empty())
            comment += ',';
        comment += text;
    };

    for (size_t i = 0; i < def.operands.size(); i++)
    {
        if (i != 0)
            line += ',';

        switch (def.operands[i])
        {
        case OPERAND_LOCAL:
        {
            uint8_t slot;
            if (!code->Read(&slot, 1))
            {
                DebugPrintf("%s: Failed to read local.\n", INSTRUCTION_FN);
                return false;
            }
            line += fmt("local_%02x", slot);
            break;
        }

        case OPERAND_U8:
        {
            uint8_t value;
            if (!code->Read(&value, 1))
            {
                DebugPrintf("%s: Failed to read op_u8.\n", INSTRUCTION_FN);
                return false;
            }
            if (value <= 9)
            {
                line += fmt("%d", value);
            }
            else
            {
                line += fmt("0x%02x", value);
                add_comment(fmt("%d", value));
            }
            break;
        }

        case OPERAND_S32:
        {
            uint32_t value;
            if (!code->Read32(&value))
            {
                DebugPrintf("%s: Failed to read op_s32.\n", INSTRUCTION_FN);
                return false;
            }
            line += fmt("0x%08x", value);
            if ((int32_t)value >= 10)
                add_comment(Utils::ToString((int32_t)value));
            break;
        }

        case OPERAND_VAL:
        {
            uint32_t value;
            if (!code->Read32(&value))
            {
                DebugPrintf("%s: Failed to read op_s32.\n", INSTRUCTION_FN);
                return false;
            }

            bool by_name = false;
            if (IsNonFuncString(value, nullptr))
            {
                uint8_t next[sizeof(native0_call)];
                code->PushPosition();
                by_name = code->Read(next, sizeof(next)) && memcmp(next, native0_call, sizeof(next)) == 0;
                code->PopPosition();
            }

            if (by_name)
                line += fmt("str_%04x", value);
            else
                line += fmt("%d", (int32_t)value);
            break;
        }

        case OPERAND_ARRAY:
        {
            uint8_t count;
            if (!code->Read(&count, 1))
            {
                DebugPrintf("%s: Failed to read alen.\n", INSTRUCTION_FN);
                return false;
            }
            for (unsigned j = 0; j < count; j++)
            {
                uint32_t value;
                if (!code->Read32(&value))
                {
                    DebugPrintf("%s: Failed to read val.\n", INSTRUCTION_FN);
                    return false;
                }
                if (j != 0)
                    line += ',';
                line += fmt("0x%x", value);
            }
            break;
        }

        case OPERAND_FUNC:
        {
            uint32_t idx;
            if (!code->Read32(&idx))
            {
                DebugPrintf("%s: Failed to read func_idx.\n", INSTRUCTION_FN);
                return false;
            }
            if (idx >= functions.size())
            {
                DebugPrintf("%s: func_idx %x out of bounds.\n", INSTRUCTION_FN, idx);
                return false;
            }
            line += functions[idx].name;
            break;
        }

        case OPERAND_NATIVE:
        {
            uint32_t native;
            if (!code->Read32(&native))
            {
                DebugPrintf("%s: Failed to read func_idx.\n", INSTRUCTION_FN);
                return false;
            }
            line += fmt("@native%02x", native);
            break;
        }

        case OPERAND_LABEL:
        {
            uint32_t target;
            if (!code->Read32(&target))
            {
                DebugPrintf("%s: Failed to read label.\n", INSTRUCTION_FN);
                return false;
            }
            auto it = labels.find(target);
            if (it != labels.end())
                line += it->second;
            else
                line += fmt("0x%08x", target);
            break;
        }
        }
    }

    if (!comment.empty())
    {
        line += " ; ";
        line += comment;
    }
    line += '\n';

    return write_text(out, line);
}

bool AsbFile::DisassembleFunction(const AsbFunction &func, Stream *out) const
{
    AsbLabelMap labels;
    if (!BuildLabels(func, labels))
        return false;

    if (!write_text(out, "function " + func.name + "," + fmt("%u", func.num_params) + "\n"))
        return false;

    if (!func.code.empty())
    {
        FixedMemoryStream code(const_cast<uint8_t *>(func.code.data()), func.code.size());

        while (code.Tell() != func.code.size())
        {
            uint32_t address = func.code_offset + (uint32_t)code.Tell();
            if (!DisassembleInstruction(&code, out, address, labels))
            {
                DebugPrintf("%s: Failed to disassemble function %s. Position is at 0x%" PRIx64 "\n", FUNCTION_FN,
                            func.name.c_str(), code.Tell());
                return false;
            }
        }
    }

    // A jump to the end of the block keeps its label, after the last instruction.
    auto end = labels.find(func.code_offset + (uint32_t)func.code.size());
    if (end != labels.end() && !write_text(out, end->second + ":\n"))
        return false;

    return write_text(out, "endfunction\n\n");
}

bool AsbFile::DisassembleCommon(Stream *out) const
{
    if (!write_text(out, "; This file should be read with Shift-JIS encoding.\n"))
        return false;

    if (!write_text(out, "script " + name + "\n\n"))
        return false;

    if (!strings.empty())
    {
        std::unordered_map<uint32_t, int32_t> talkers;
        FindAllTalkers(talkers);

        if (!write_text(out, "strings\n"))
            return false;

        std::string line;
        for (const AsbString &str : strings)
        {
            line = fmt("\tstr_%04x = ", str.offset);
            line += MakeString(str.str, true);

            auto it = talkers.find(str.offset);
            if (it != talkers.end() && IsNonFuncString(str.offset, nullptr))
            {
                const std::string &speaker = char_names[(size_t)it->second];
                if (!speaker.empty())
                {
                    line += "; ";
                    line += speaker;
                }
            }

            line += '\n';
            if (!write_text(out, line))
                return false;
        }

        if (!write_text(out, "endstrings\n\n"))
            return false;
    }

    for (const AsbFunction &func : functions)
    {
        if (!DisassembleFunction(func, out))
            return false;
    }

    return true;
}

bool AsbFile::Disassemble(const std::string &path) const
{
    MemoryStream text;
    if (!DisassembleCommon(&text))
        return false;

    return Utils::WriteFileBool(path, text.GetMemory(false), text.GetSize(), true, true);
}

uint8_t *AsbFile::Disassemble(size_t *size) const
{
    MemoryStream text;
    if (!DisassembleCommon(&text))
        return nullptr;

    uint64_t len = text.GetSize();
    uint8_t *buf = text.GetMemory(true);
    if (!buf)
        return nullptr;

    *size = (size_t)len;
    return buf;
}
