// The disassembling half of the script binaries: labels, one text line per
// instruction with a small formatter per operand kind, and the whole text.
#include "AsbFile.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "MemoryStream.h"
#include "ReadOnlyMemoryStream.h"
#include "Stream.h"
#include "UtilsFile.h"
#include "UtilsText.h"
#include "debug.h"

namespace
{

const char INSTRUCTION_FN[] = "bool AsbFile::DisassembleInstruction(Stream*, Stream*, uint32_t, const "
                              "std::unordered_map<unsigned int, std::basic_string<char> >&) const";
const char LABELS_FN[] = "bool AsbFile::BuildLabels(const AsbFunction&, std::unordered_map<unsigned int, "
                         "std::basic_string<char> >&) const";
const char FUNCTION_FN[] = "bool AsbFile::DisassembleFunction(const AsbFunction&, Stream*) const";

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

// "label_" and four hexadecimal digits up to 0xFFFF, as many as needed above.
std::string label_name(uint32_t address)
{
    if (address <= 0xFFFF)
        return "label_" + Utils::UnsignedToHexString((uint16_t)address, true, false);
    return "label_" + Utils::UnsignedToHexString(address, false, false);
}

// What a short read of each operand kind reports, while labels are
// collected and while an instruction is written: the message for the
// operand (an array's count) and the one for an array's values.
struct ShortReadMessages
{
    const char *operand;
    const char *items;
};

const ShortReadMessages labels_short[] = {
    {"%s: Premature end of function.\n", nullptr},      // local
    {"%s: Premature end of function.\n", nullptr},      // u8
    {"%s: Premature end of function (2).\n", nullptr},  // s32
    {"%s: Premature end of function (2).\n", nullptr},  // value
    {"%s: Cannot read alen.\n", "%s: Premature end of function (3).\n"},
    {"%s: Premature end of function (2).\n", nullptr},  // function
    {"%s: Premature end of function (2).\n", nullptr},  // native
    {"%s: Failed to read address.\n", nullptr},         // label
};

const ShortReadMessages instruction_short[] = {
    {"%s: Failed to read local.\n", nullptr},
    {"%s: Failed to read op_u8.\n", nullptr},
    {"%s: Failed to read op_s32.\n", nullptr},
    {"%s: Failed to read op_s32.\n", nullptr},
    {"%s: Failed to read alen.\n", "%s: Failed to read val.\n"},
    {"%s: Failed to read func_idx.\n", nullptr},
    {"%s: Failed to read func_idx.\n", nullptr},
    {"%s: Failed to read label.\n", nullptr},
};

// Reads one operand; on a short read prints the caller's message for it.
template <class S>
bool read_operand(S *code, int kind, AsbOperand &op, bool keep_items, const ShortReadMessages *messages,
                  const char *fn)
{
    AsbOperandRead r = ReadAsbOperand(code, kind, op, keep_items);
    if (r == ASB_OPERAND_OK)
        return true;
    const ShortReadMessages &m = messages[kind];
    const char *text = (r == ASB_OPERAND_SHORT_ITEMS && m.items) ? m.items : m.operand;
    DebugPrintf(text, fn);
    return false;
}

// ---- One formatter per operand kind: the text, and the comment piece ----

std::string format_local(uint32_t slot)
{
    return fmt("local_%02x", slot);
}

// Up to 9 in decimal; larger values in hexadecimal with a decimal comment.
std::string format_u8(uint32_t value, std::string &comment)
{
    if (value <= 9)
        return fmt("%u", value);
    comment = fmt("%u", value);
    return fmt("0x%02x", value);
}

// Always hexadecimal; a decimal comment from 10 up, none for negative values.
std::string format_s32(uint32_t value, std::string &comment)
{
    if ((int32_t)value >= 10)
        comment = Utils::ToString((int32_t)value);
    return fmt("0x%08x", value);
}

// A string name where the value is a shown text, else signed decimal.
std::string format_value(uint32_t value, bool by_name)
{
    if (by_name)
        return fmt("str_%04x", value);
    return fmt("%d", (int32_t)value);
}

std::string format_array(const std::vector<uint32_t> &items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); i++)
    {
        if (i != 0)
            text += ',';
        text += fmt("0x%x", items[i]);
    }
    return text;
}

std::string format_native(uint32_t native)
{
    return fmt("@native%02x", native);
}

std::string format_label(uint32_t target, const AsbLabelMap &labels)
{
    auto it = labels.find(target);
    if (it != labels.end())
        return it->second;
    return fmt("0x%08x", target);
}

// True when the next bytes of the code are calln @native00, 1; the position
// does not move.
bool shows_text_next(Stream *code)
{
    uint8_t next[sizeof(native0_call)];
    code->PushPosition();
    bool match = code->Read(next, sizeof(next)) && memcmp(next, native0_call, sizeof(next)) == 0;
    code->PopPosition();
    return match;
}

} // namespace

bool AsbFile::FormatOperand(const AsbOperand &op, Stream *code, const AsbLabelMap &labels, std::string &text,
                            std::string &comment) const
{
    comment.clear();
    switch (op.kind)
    {
    case OPERAND_LOCAL:
        text = format_local(op.value);
        return true;
    case OPERAND_U8:
        text = format_u8(op.value, comment);
        return true;
    case OPERAND_S32:
        text = format_s32(op.value, comment);
        return true;
    case OPERAND_VAL:
        text = format_value(op.value, NonFuncString(op.value) && shows_text_next(code));
        return true;
    case OPERAND_ARRAY:
        text = format_array(op.items);
        return true;
    case OPERAND_FUNC:
        if (op.value >= functions.Count())
        {
            DebugPrintf("%s: func_idx %x out of bounds.\n", INSTRUCTION_FN, op.value);
            return false;
        }
        text = functions[op.value].name;
        return true;
    case OPERAND_NATIVE:
        text = format_native(op.value);
        return true;
    case OPERAND_LABEL:
        text = format_label(op.value, labels);
        return true;
    }
    return false;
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

    ReadOnlyMemoryStream code(func.code.data(), n);
    AsbOperand op;

    while (code.Tell() != n)
    {
        starts[code.Tell()] = true;

        uint8_t opcode;
        if (!code.Read(&opcode, 1))
        {
            DebugPrintf("%s: Failed to read opcode.\n", LABELS_FN);
            return false;
        }

        if (opcode >= ASB_NUM_OPCODES)
        {
            DebugPrintf("%s: opcode 0x%02x is out of bounds.\n", LABELS_FN, opcode);
            return false;
        }

        for (int kind : inst_defs[opcode].operands)
        {
            if (!read_operand(&code, kind, op, false, labels_short, LABELS_FN))
                return false;
            if (kind == OPERAND_LABEL && labels.find(op.value) == labels.end())
            {
                labels.emplace(op.value, label_name(op.value));
                targets.push_back(op.value);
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
    uint8_t opcode;
    if (!code->Read(&opcode, 1))
    {
        DebugPrintf("%s: Failed to read opcode.\n", INSTRUCTION_FN);
        return false;
    }

    if (opcode >= ASB_NUM_OPCODES)
    {
        DebugPrintf("%s: Unrecognized opcode 0x%02x\n", INSTRUCTION_FN, opcode);
        return false;
    }

    const AsbInstDef &def = inst_defs[opcode];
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
    if (opcode == 0x07 || opcode == 0x21 || opcode == 0x22 || opcode == 0x23)
        line += '\t';

    AsbOperand op;
    std::string text, piece;
    for (size_t i = 0; i < def.operands.size(); i++)
    {
        if (!read_operand(code, def.operands[i], op, true, instruction_short, INSTRUCTION_FN))
            return false;
        if (!FormatOperand(op, code, labels, text, piece))
            return false;

        if (i != 0)
            line += ',';
        line += text;
        if (!piece.empty())
        {
            if (!comment.empty())
                comment += ',';
            comment += piece;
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

    ReadOnlyMemoryStream code(func.code.data(), func.code.size());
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

    if (!strings.Empty())
    {
        std::unordered_map<uint32_t, int32_t> talkers;
        FindAllTalkers(talkers);

        if (!write_text(out, "strings\n"))
            return false;

        std::string line;
        for (const AsbString &str : strings.All())
        {
            line = fmt("\tstr_%04x = ", str.offset);
            line += MakeString(str.str, true);

            auto it = talkers.find(str.offset);
            if (it != talkers.end() && NonFuncString(str.offset))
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

    for (const AsbFunction &func : functions.All())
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
