// The assembling half of the script binaries: reads an assembly text (the
// form the disassembler writes and translators edit) into the script's
// strings and functions, with labels, locals, and references to strings and
// functions by name. Every message names the physical line it is about.
#include "AsbFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "MemoryStream.h"
#include "Stream.h"
#include "UtilsFile.h"
#include "UtilsText.h"
#include "debug.h"

namespace
{

// Turns assembly text into the script's name, its string table and its function table.
// AssembleCommon splits the text into numbered non-blank lines and takes the "script" header. It
// then hands the queue to AssembleStrings, and to AssembleFunction once per block, and each of
// them pops the lines it consumes. A running count holds the absolute code address of the next
// byte across all functions, and labels and function references are built from it. Labels are
// patched at each "endfunction", local slots are settled by LocalSlots, and calls to functions not
// yet defined are patched after the last block through WriteAtAbsoluteAddress.
const char COMMON_FN[] = "bool AsbFile::AssembleCommon(const string&)";
const char STRINGS_FN[] = "bool AsbFile::AssembleStrings(std::queue<AsbLine>&)";
const char FUNCTION_FN[] = "bool AsbFile::AssembleFunction(std::queue<AsbLine>&, uint32_t&)";

// The highest address a code byte may have; instruction ends and function starts are kept at or
// below it so they fit a uint32_t.
const uint64_t MAX_ADDRESS = 0xFFFFFFFFu;
// Distinct local names per function, so that every slot fits the one byte a local operand takes.
const size_t MAX_LOCALS = 256;
// The most items an array operand may have; it also caps the item count used when sizing an
// instruction.
const size_t MAX_ARRAY = 255;

// The words of a line: runs of bytes 0x21-0x7F.
std::vector<std::string> tokens_of(const std::string &line)
{
    std::vector<std::string> tokens;
    Utils::GetMultipleStringsSpaces(line, tokens);
    return tokens;
}

// The row of the instruction table with this mnemonic (exact case), or null.
const AsbInstDef *instruction_named(const std::string &mnemonic)
{
    // Built once, on the first call, from inst_defs; if two rows shared a name, emplace would keep
    // the first one.
    static const std::unordered_map<std::string, const AsbInstDef *> by_name = [] {
        std::unordered_map<std::string, const AsbInstDef *> m;
        for (const AsbInstDef &d : inst_defs)
            m.emplace(d.name, &d);
        return m;
    }();
    auto it = by_name.find(mnemonic);
    return (it == by_name.end()) ? nullptr : it->second;
}

// "local_" and two lowercase hexadecimal digits: the slot the disassembler
// wrote, or -1 for any other name.
int written_slot(const std::string &name)
{
    // Example: "local_1f" gives 1*16+15 = 31, while "local_1F" and "local_1" give -1 and are then
    // treated as other names.
    if (name.size() != 8 || name.compare(0, 6, "local_") != 0)
        return -1;
    int slot = 0;
    for (size_t i = 6; i < 8; i++)
    {
        char c = name[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return -1;
        slot = slot * 16 + d;
    }
    return slot;
}

// The locals of one function. A name in the disassembler's form keeps its
// slot; every other name gets the lowest slot that no name of the function
// holds, in order of first use, once the whole function is known.
class LocalSlots
{
private:
    // Each distinct name has either a fixed slot or an index into the slots that Finish hands out.
    struct Name
    {
        int slot;     // the written slot, or -1
        size_t other; // else its index among the other names
    };
    std::unordered_map<std::string, Name> names;
    size_t num_others = 0;
    // Where each use of an other name was written, so that Finish can patch that byte once the
    // slot is known.
    std::vector<std::pair<uint64_t, size_t>> uses; // code position, other name
    // Slots held so far, first by written names as they are met and then by other names in Finish.
    bool taken[MAX_LOCALS] = {};
    int highest = -1;

public:
    // The slot to write for a use at this code position, or false when the
    // name is a 257th distinct one. Other names get their slots in Finish.
    bool Use(const std::string &name, uint64_t position, uint8_t *slot)
    {
        auto it = names.find(name);
        if (it == names.end())
        {
            // The limit counts distinct names, so further uses of a name already seen never fail.
            if (names.size() >= MAX_LOCALS)
                return false;
            Name n;
            n.slot = written_slot(name);
            n.other = 0;
            if (n.slot >= 0)
            {
                // Marking the slot as soon as the name appears keeps Finish from giving it to an
                // other name, even one used earlier in the function.
                taken[n.slot] = true;
                highest = std::max(highest, n.slot);
            }
            else
            {
                n.other = num_others++;
            }
            it = names.emplace(name, n).first;
        }

        *slot = 0;
        if (it->second.slot >= 0)
            *slot = (uint8_t)it->second.slot;
        else
            uses.emplace_back(position, it->second.other);
        return true;
    }

    // Gives the other names the lowest free slots in order of first use,
    // writes them into the code and returns the number of locals: the
    // number of names, or the highest slot used + 1 when that is larger.
    uint32_t Finish(std::vector<uint8_t> &code)
    {
        std::vector<uint8_t> slot_of(num_others, 0);
        int next = 0;
        for (size_t i = 0; i < num_others; i++)
        {
            // A free slot always exists here: at most 256 names mark at most 256 slots, and fewer
            // than 256 are marked before each assignment.
            while (taken[next])
                next++;
            taken[next] = true;
            slot_of[i] = (uint8_t)next;
            highest = std::max(highest, next);
        }
        for (const auto &use : uses)
            code[(size_t)use.first] = slot_of[use.second];

        // Example: written "local_05" and one other name "a" give a slot 0 and highest 5, so the
        // result is max(2, 6) = 6. A function with no locals gives max(0, 0) = 0.
        return (uint32_t)std::max<uint64_t>(names.size(), (uint64_t)(highest + 1));
    }
};

} // namespace

// What assembling one function block keeps between its lines.
struct AsbFunctionState
{
    // Also the value of count when the header was read; absolute addresses are start plus a code
    // position.
    uint64_t start = 0; // code-area address of the function's first byte
    MemoryStream code;
    // Label name to absolute code address, which is the value a label operand holds.
    std::unordered_map<std::string, uint32_t> labels;
    // Ordered by position, at most one label per position; patched at "endfunction" once every
    // label of the function is known.
    std::map<uint64_t, std::string> fixups; // code position -> label not yet defined
    LocalSlots locals;
};

bool AsbFile::IsNumber(const std::string &text) const
{
    // The prefix is matched in any case, but the digits after it must be lowercase: "0X1a" is a
    // number, "0x1A" is not, and "0x" alone is not.
    if (Utils::BeginsWith(Utils::ToLowerCase(text.substr(0, 2)), "0x"))
    {
        if (text.size() < 3)
            return false;
        for (size_t i = 2; i < text.size(); i++)
        {
            char c = text[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        return true;
    }

    // Decimal form: digits with an optional leading minus sign.
    for (size_t i = 0; i < text.size(); i++)
    {
        char c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (i == 0 && c == '-')
            continue;
        return false;
    }
    return true;
}

namespace
{

// The value of a text that IsNumber accepted; an uppercase "0X" prefix is
// read as hexadecimal like the lowercase one.
uint32_t number_value(const std::string &text, uint32_t def)
{
    // Rewrites "0X" to "0x" so that the reader sees the prefix it is given for lowercase; IsNumber
    // has already refused uppercase digits.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'X')
        return Utils::GetUnsigned("0x" + text.substr(2), def);
    return Utils::GetUnsigned(text, def);
}

} // namespace

void AsbFile::RemoveComments(std::string &line) const
{
    // Lines without any ';' skip the scan.
    size_t cut = line.find(';');
    if (cut == std::string::npos)
        return;

    bool quoted = false;
    // Cuts at the first ';' outside double quotes, and a quote preceded by a backslash does not
    // end the quoted part. Example: s = "a;b" ; note keeps s = "a;b". Single quotes are not
    // tracked here.
    for (size_t i = 0; i < line.size(); i++)
    {
        char c = line[i];
        if (!quoted)
        {
            if (c == ';')
            {
                line.resize(i);
                return;
            }
            if (c == '"')
                quoted = true;
        }
        else if (c == '"' && line[i - 1] != '\\')
        {
            quoted = false;
        }
    }
}

std::string AsbFile::UsefulString(const std::string &line) const
{
    std::string trimmed = line;
    Utils::TrimString(trimmed);

    bool in_single = false, in_double = false;
    size_t end = trimmed.size();
    // Unlike RemoveComments, this also stops at '#' and tracks single quotes; a quote right after
    // a backslash does not toggle.
    for (size_t i = 0; i < trimmed.size(); i++)
    {
        char c = trimmed[i];
        bool escaped = i > 0 && trimmed[i - 1] == '\\';
        if (!in_single && !in_double && (c == ';' || c == '#'))
        {
            end = i;
            break;
        }
        if (c == '\'' && !escaped && !in_double)
            in_single = !in_single;
        else if (c == '"' && !escaped && !in_single)
            in_double = !in_double;
    }

    std::string useful = trimmed.substr(0, end);
    Utils::TrimString(useful);
    return useful;
}

bool AsbFile::GetAssignment(const std::string &line, std::string &name, std::string &value) const
{
    name.clear();
    value.clear();

    std::string useful = UsefulString(line);
    if (useful.empty())
        return false;

    bool in_single = false, in_double = false;
    for (size_t i = 0; i < useful.size(); i++)
    {
        char c = useful[i];
        if (c == '=' && !in_single && !in_double)
        {
            // Splits at the first '=' outside quotes. Example: greet = "a=b" gives the name greet
            // and the value "a=b" with its quotes. Here a backslash does not stop a quote from
            // toggling.
            name = useful.substr(0, i);
            value = useful.substr(i + 1);
            Utils::TrimString(name);
            Utils::TrimString(value);
            return true;
        }
        if (c == '\'' && !in_double)
            in_single = !in_single;
        else if (c == '"' && !in_single)
            in_double = !in_double;
    }
    // A line with no '=' outside quotes is not an assignment.
    return false;
}

bool AsbFile::ParseString(const std::string &value, std::string &text) const
{
    text.clear();
    if (value.empty())
        return true;

    const char first = value[0];
    const bool quoted = (first == '"' || first == '\'');
    // An unquoted value keeps its first byte and goes to its end, with the same escapes applied.
    if (!quoted)
        text += first;

    // Where an escaped double quote was read: the text's length before it.
    // A double-quoted text whose last byte is a backslash (the second byte
    // of many Shift-JIS characters) is written with that byte just before
    // its closing quote; when the value then lacks a closing quote, the last
    // such quote is taken as the closing one.
    size_t last_escaped_quote = std::string::npos;

    for (size_t i = 1; i < value.size(); i++)
    {
        char c = value[i];
        // In a quoted value, anything after the closing quote is ignored.
        if (quoted && c == first)
            return true;
        if (c == '\\' && i + 1 < value.size())
        {
            char next = value[i + 1];
            // Only \n, \" and \' are escapes; any other backslash is kept as it is, along with the
            // byte after it.
            if (next == 'n' || next == '"' || next == '\'')
            {
                if (next == '"')
                    last_escaped_quote = text.size();
                text += (next == 'n') ? '\n' : next;
                i++;
                continue;
            }
        }
        text += c;
    }

    if (!quoted)
        return true;

    // Example: the value "ab\" has no closing quote, so the text is cut back to "ab" where the
    // escaped quote began and a backslash is added, giving ab\. An unterminated single-quoted
    // value, or a double-quoted one with no escaped quote, is refused.
    if (first == '"' && last_escaped_quote != std::string::npos)
    {
        text.resize(last_escaped_quote);
        text += '\\';
        return true;
    }
    return false;
}

bool AsbFile::WriteAtAbsoluteAddress(uint32_t address, uint32_t value)
{
    // Functions are laid out back to back in table order, so the only one
    // that can hold the address is the last one starting at or before it.
    const std::vector<AsbFunction> &all = functions.All();
    // upper_bound gives the first function starting after the address. Example: functions at 0 and
    // 10 with address 12 give the end of the table, so the one at 10 is used with an offset of 2.
    auto it = std::upper_bound(all.begin(), all.end(), address,
                               [](uint32_t a, const AsbFunction &f) { return a < f.code_offset; });
    if (it == all.begin())
        return false;
    --it;
    // All four bytes must lie inside that function's code, or nothing is written.
    if ((uint64_t)address + 4 > (uint64_t)it->code_offset + it->code.size())
        return false;

    std::vector<uint8_t> &code = functions.Code((size_t)(it - all.begin()));
    size_t at = (size_t)(address - it->code_offset);
    // The value is written little-endian, lowest byte first.
    for (int i = 0; i < 4; i++)
        code[at + (size_t)i] = (uint8_t)(value >> (8 * i));
    return true;
}

bool AsbFile::Assemble(const std::string &path)
{
    std::string text;
    if (!Utils::ReadTextFile(path, text, true))
        return false;
    return AssembleCommon(text);
}

bool AsbFile::Assemble(const uint8_t *data, size_t size)
{
    const char *chars = (const char *)data;
    // The text ends at the first NUL within size. Null data or zero size give an empty text, which
    // AssembleCommon refuses as a premature end.
    size_t len = (data && size) ? strnlen(chars, size) : 0;
    return AssembleCommon(std::string(len ? chars : "", len));
}

bool AsbFile::AssembleCommon(const std::string &text)
{
    // Cleared first, so that nothing from an earlier assembly is mixed into this one.
    Reset();

    std::queue<AsbLine> lines;
    {
        std::vector<std::string> physical;
        Utils::GetMultipleStrings(text, physical, '\n', false, true);
        for (size_t i = 0; i < physical.size(); i++)
        {
            AsbLine line;
            line.str = std::move(physical[i]);
            RemoveComments(line.str);
            Utils::TrimString(line.str);
            if (line.str.empty())
                continue;
            // The number is taken from the physical index before blank and comment-only lines are
            // dropped, so messages name the line as it is in the file.
            line.line_num = (int)(i + 1);
            lines.push(std::move(line));
        }
    }

    if (lines.empty())
    {
        DebugPrintf("%s: premature end of file.\n", COMMON_FN);
        return false;
    }

    {
        const AsbLine &first = lines.front();
        std::vector<std::string> tokens = tokens_of(first.str);
        // The first useful line must be exactly "script" and one name.
        if (tokens[0] != "script")
        {
            DebugPrintf("%s: was expecting \"script\" but got %s\n", COMMON_FN, tokens[0].c_str());
            return false;
        }
        if (tokens.size() != 2)
        {
            DebugPrintf("%s: syntax error at line %d (expecting 2 elements, got %" PRId64 ")\n", COMMON_FN,
                        first.line_num, (int64_t)tokens.size());
            return false;
        }
        name = tokens[1];
        lines.pop();
    }

    if (lines.empty())
    {
        DebugPrintf("%s: premature end of file.\n", COMMON_FN);
        return false;
    }

    // The strings block comes before the functions, since every function name must already be a
    // string name and value operands may name strings.
    if (!AssembleStrings(lines))
        return false;

    // Absolute code address of the next byte, carried from one function block to the next.
    uint64_t count = 0;
    while (!lines.empty())
    {
        if (!AssembleFunction(lines, count))
            return false;
    }

    if (functions.Empty())
    {
        DebugPrintf("%s: at least one function should have been defined.\n", COMMON_FN);
        return false;
    }

    // Only calls to functions that were not yet defined where they were written are recorded here;
    // each is keyed by the absolute address of its four-byte operand, which receives the
    // function's index.
    for (const auto &ref : func_refs)
    {
        uint32_t idx = functions.IndexOf(ref.second);
        if (idx == ASB_NOT_FOUND)
        {
            DebugPrintf("%s: Unresolved reference to function \"%s\".", COMMON_FN, ref.second.c_str());
            return false;
        }
        if (!WriteAtAbsoluteAddress(ref.first, idx))
        {
            DebugPrintf("%s: Weeeeird erroooor, shouldn't have happened, you shoooould not see this.\n", COMMON_FN);
            return false;
        }
    }

    return true;
}

bool AsbFile::AssembleStrings(std::queue<AsbLine> &lines)
{
    if (lines.empty())
    {
        DebugPrintf("%s: end of file reached before \"endstrings\" found.\n", STRINGS_FN);
        return false;
    }
    {
        const AsbLine &first = lines.front();
        std::vector<std::string> tokens = tokens_of(first.str);
        // The block must open with a line holding only "strings".
        if (tokens[0] != "strings")
        {
            DebugPrintf("%s: was expecting \"strings\" at line %d but got \"%s\".\n", STRINGS_FN, first.line_num,
                        tokens[0].c_str());
            return false;
        }
        if (tokens.size() > 1)
        {
            DebugPrintf("%s: Syntax error at line %d.\n", STRINGS_FN, first.line_num);
            return false;
        }
        lines.pop();
    }

    std::string str_name, value, text;
    while (!lines.empty())
    {
        const AsbLine &line = lines.front();
        std::vector<std::string> tokens = tokens_of(line.str);

        if (tokens[0] == "endstrings")
        {
            if (tokens.size() > 1)
            {
                DebugPrintf("%s: Syntax error at line %d.\n", STRINGS_FN, line.line_num);
                return false;
            }
            if (strings.Empty())
            {
                DebugPrintf("%s: At least one string must be defined!\n", STRINGS_FN);
                return false;
            }
            lines.pop();
            return true;
        }

        // Each line up to "endstrings" must be name = value, with the value parsed by ParseString.
        if (!GetAssignment(line.str, str_name, value) || !ParseString(value, text))
        {
            DebugPrintf("%s: Syntax error at line %d.\n", STRINGS_FN, line.line_num);
            return false;
        }

        // The name is passed so that the table can refuse a name already defined.
        switch (strings.Add(text, &str_name))
        {
        case AsbStringTable::ADDED:
            break;
        case AsbStringTable::NAME_TAKEN:
            DebugPrintf("%s: Error at line %d, \"%s\" was already defined.\n", STRINGS_FN, line.line_num,
                        str_name.c_str());
            return false;
        case AsbStringTable::NO_ROOM:
            DebugPrintf("%s: Error at line %d, the strings do not fit in the 4 GiB of a script.\n", STRINGS_FN,
                        line.line_num);
            return false;
        }
        lines.pop();
    }

    DebugPrintf("%s: end of file reached before \"endstrings\" found.\n", STRINGS_FN);
    return false;
}

bool AsbFile::OperandFromText(int kind, const std::string &arg, const std::vector<std::string> &all, int ln,
                              AsbFunctionState &state, AsbOperand &op)
{
    // The opcode byte is already written, so this is where the operand's first byte will go.
    const uint64_t position = state.code.Tell(); // within this function's code
    op.kind = kind;
    op.value = 0;
    op.items.clear();

    switch (kind)
    {
    case OPERAND_LOCAL:
    {
        uint8_t slot;
        // The slot byte is final for "local_" names and a placeholder for other names until
        // Finish.
        if (!state.locals.Use(arg, position, &slot))
        {
            DebugPrintf("%s: overflow of local vars. Max of 256 per function, error at line %d.\n",
                        FUNCTION_FN, ln);
            return false;
        }
        op.value = slot;
        break;
    }

    case OPERAND_U8:
    case OPERAND_S32:
        if (!IsNumber(arg))
        {
            DebugPrintf("%s: was expecting a number, got \"%s\", at line %d.\n", FUNCTION_FN, arg.c_str(), ln);
            return false;
        }
        // The number reader's default for a text it cannot read (such as
        // "00") is 256 for a byte, which the range test then refuses.
        op.value = number_value(arg, kind == OPERAND_U8 ? 256 : 0);
        if (kind == OPERAND_U8 && op.value > 255)
        {
            DebugPrintf("%s: error, was expecting a 8-bit number, but got \"%s\", at line %d.\n", FUNCTION_FN,
                        arg.c_str(), ln);
            return false;
        }
        break;

    case OPERAND_VAL:
        // A text that reads as a number is always taken as a number, so a string named like one
        // cannot be referenced by name here.
        if (IsNumber(arg))
        {
            op.value = number_value(arg, 0);
        }
        else
        {
            const AsbString *str = strings.Named(arg);
            if (!str)
            {
                DebugPrintf("%s: reference to undefined string \"%s\", at line %d.\n", FUNCTION_FN,
                            arg.c_str(), ln);
                return false;
            }
            // A string operand holds the offset of the named string, not its name.
            op.value = str->offset;
        }
        break;

    case OPERAND_ARRAY:
        // Every operand of the line becomes an item; arg is not used for arrays.
        if (all.size() > MAX_ARRAY)
        {
            DebugPrintf("%s: array too big, line %d.\n", FUNCTION_FN, ln);
            return false;
        }
        for (const std::string &item : all)
        {
            if (!IsNumber(item))
            {
                DebugPrintf("%s: was expecting a number but got \"%s\", at line %d.\n", FUNCTION_FN,
                            item.c_str(), ln);
                return false;
            }
            op.items.push_back(number_value(item, 0));
        }
        break;

    case OPERAND_FUNC:
    {
        uint32_t idx = functions.IndexOf(arg);
        if (idx != ASB_NOT_FOUND)
        {
            op.value = idx;
        }
        else
        {
            op.value = ASB_PLACEHOLDER;
            // Keyed by absolute address; the cast keeps every bit because AssembleFunction has
            // checked that the whole instruction ends within MAX_ADDRESS.
            func_refs[(uint32_t)(state.start + position)] = arg;
        }
        break;
    }

    case OPERAND_NATIVE:
    {
        // Example: "@native1a" becomes "0x1a", which reads as 26; "@native" alone becomes "0x",
        // which IsNumber refuses.
        std::string hex = Utils::BeginsWith(arg, "@native") ? "0x" + arg.substr(7) : std::string();
        if (hex.empty() || !IsNumber(hex))
        {
            DebugPrintf("%s: Unrecognized native function \"%s\" at line %d.\n", FUNCTION_FN, arg.c_str(),
                        ln);
            return false;
        }
        op.value = Utils::GetUnsigned(hex, 0);
        break;
    }

    case OPERAND_LABEL:
    {
        auto it = state.labels.find(arg);
        if (it != state.labels.end())
        {
            // A label defined earlier in the function is written at once; labels are local to the
            // function, since each block starts a new state.
            op.value = it->second;
        }
        else
        {
            op.value = ASB_PLACEHOLDER;
            // Keyed by function-relative position, unlike func_refs, because these bytes are
            // patched in this function's own code.
            state.fixups[position] = arg;
        }
        break;
    }
    }

    return true;
}

bool AsbFile::AssembleFunction(std::queue<AsbLine> &lines, uint64_t &count)
{
    if (lines.empty())
    {
        DebugPrintf("%s: end of file reached before \"endfunction\" found.\n", FUNCTION_FN);
        return false;
    }

    // count stays at most 0xFFFFFFFF: the header checks it, and every
    // instruction is checked to end no later.
    uint32_t func_idx;
    {
        const AsbLine &header = lines.front();
        const int ln = header.line_num;
        std::vector<std::string> tokens = tokens_of(header.str);
        if (tokens[0] != "function")
        {
            DebugPrintf("%s: was expecting \"function\" at line %d but got \"%s\".\n", FUNCTION_FN, ln,
                        tokens[0].c_str());
            return false;
        }
        if (tokens.size() == 1)
        {
            DebugPrintf("%s: function name not defined, at line %d.\n", FUNCTION_FN, ln);
            return false;
        }
        if (tokens.size() > 2)
        {
            DebugPrintf("%s: syntax error at line %d.\n", FUNCTION_FN, ln);
            return false;
        }

        std::vector<std::string> items;
        // The name and the parameter count form a single word, as in "function main,2"; a space
        // anywhere makes more than two words.
        Utils::GetMultipleStrings(tokens[1], items, ',', false, true);
        if (items[0].empty())
        {
            DebugPrintf("%s: empty function name, at line %d.\n", FUNCTION_FN, ln);
            return false;
        }
        if (items.size() == 1)
        {
            DebugPrintf("%s: number of params for function \"%s\" not defined, at line %d.\n", FUNCTION_FN,
                        items[0].c_str(), ln);
            return false;
        }
        if (items.size() > 2)
        {
            DebugPrintf("%s: syntax error at line %d.\n", FUNCTION_FN, ln);
            return false;
        }
        if (functions.IndexOf(items[0]) != ASB_NOT_FOUND)
        {
            DebugPrintf("%s: function \"%s\" was defined before, redefinition at line %d.\n", FUNCTION_FN,
                        items[0].c_str(), ln);
            return false;
        }
        // A function's name must also be the name of a string defined in the strings block.
        if (strings.OffsetOf(items[0]) == ASB_NOT_FOUND)
        {
            DebugPrintf("%s: function \"%s\" must be defined in a string too, line %d.\n", FUNCTION_FN,
                        items[0].c_str(), ln);
            return false;
        }
        if (!IsNumber(items[1]))
        {
            DebugPrintf("%s: cannot parse number of parameters, at line %d.\n", FUNCTION_FN, ln);
            return false;
        }
        if (count > MAX_ADDRESS)
        {
            DebugPrintf("%s: the code does not fit in the 4 GiB of a script, at line %d.\n", FUNCTION_FN, ln);
            return false;
        }

        AsbFunction func;
        func.name = items[0];
        // The function starts where the previous one ended, which keeps the table ordered by
        // code_offset as WriteAtAbsoluteAddress needs.
        func.code_offset = (uint32_t)count;
        func.num_params = number_value(items[1], 0);
        func_idx = functions.Add(std::move(func));
        lines.pop();
    }

    const AsbFunction &func = functions[func_idx];
    AsbFunctionState state;
    state.start = func.code_offset;
    MemoryStream &code = state.code;
    std::unordered_map<std::string, uint32_t> &labels = state.labels;

    std::vector<std::string> operands;
    AsbOperand op;

    while (!lines.empty())
    {
        const AsbLine &line = lines.front();
        const int ln = line.line_num;
        std::vector<std::string> tokens = tokens_of(line.str);

        if (tokens[0] == "endfunction")
        {
            if (tokens.size() > 1)
            {
                DebugPrintf("%s: Syntax error at line %d.\n", FUNCTION_FN, ln);
                return false;
            }
            // A block with labels but no instructions is refused as empty.
            if (code.GetSize() == 0)
            {
                DebugPrintf("%s: function \"%s\" is empty, it needs at least one instruction!\n", FUNCTION_FN,
                            func.name.c_str());
                return false;
            }

            std::vector<uint8_t> &bytes = functions.Code(func_idx);
            // The bytes are copied before the fixups and the locals are patched, because both
            // patch this vector and not the stream.
            bytes.assign(code.GetMemory(false), code.GetMemory(false) + code.GetSize());

            for (const auto &fix : state.fixups)
            {
                auto it = labels.find(fix.second);
                if (it == labels.end())
                {
                    DebugPrintf("%s: cannot resolve label \"%s\" in function \"%s\".\n", FUNCTION_FN,
                                fix.second.c_str(), func.name.c_str());
                    return false;
                }
                if (fix.first + 4 > bytes.size())
                {
                    DebugPrintf("%s: Some weird error happened.\n", FUNCTION_FN);
                    return false;
                }
                for (int i = 0; i < 4; i++)
                    bytes[(size_t)fix.first + (size_t)i] = (uint8_t)(it->second >> (8 * i));
            }

            // Finish patches the slot bytes of the other local names and gives the local count.
            functions.SetNumLocals(func_idx, state.locals.Finish(bytes));
            lines.pop();
            return true;
        }

        const std::string &text = line.str;
        // A line ending in ':' defines a label that must be a single word, such as "loop:"; "two
        // words:" is refused.
        if (text.back() == ':')
        {
            if (tokens.size() > 1)
            {
                DebugPrintf("%s: Syntax error at line %d.\n", FUNCTION_FN, ln);
                return false;
            }
            std::string label = text.substr(0, text.size() - 1);
            if (labels.find(label) != labels.end())
            {
                DebugPrintf("%s: label \"%s\" redefined at line %d.\n", FUNCTION_FN, label.c_str(), ln);
                return false;
            }
            // The label takes the address of the next instruction. A label just before
            // "endfunction" gets the address past the last byte.
            labels.emplace(std::move(label), (uint32_t)count);
            lines.pop();
            continue;
        }

        // An instruction.
        const AsbInstDef *def = instruction_named(tokens[0]);
        if (!def)
        {
            DebugPrintf("%s: opcode \"%s\" not recognized, at line %d.\n", FUNCTION_FN, tokens[0].c_str(), ln);
            return false;
        }

        // The operands are the rest of the line after the mnemonic, split at commas.
        Utils::GetMultipleStrings(text.substr(def->name.size()), operands, ',', true, true);
        // An instruction whose only operand is an array takes any number of comma-separated items,
        // so the count check is skipped for it.
        const bool is_array = def->operands.size() == 1 && def->operands[0] == OPERAND_ARRAY;
        if (!is_array && operands.size() != def->operands.size())
        {
            DebugPrintf("%s: invalid number of parameters for instruction, at line %d.\n", FUNCTION_FN, ln);
            return false;
        }

        // The whole instruction's end, checked before anything is written,
        // so that every address and fixup of it fits in 32 bits.
        uint64_t size = 1;
        // With the array count capped, an oversized array still yields a bounded size, and
        // OperandFromText then refuses it.
        for (int kind : def->operands)
            size += AsbOperandSize(kind, (uint32_t)std::min<size_t>(operands.size(), MAX_ARRAY));
        // Example: with count 0xFFFFFFF0 a 20-byte instruction is refused because 20 > 0xFFFFFFFF
        // - count = 15.
        if (count > MAX_ADDRESS || size > MAX_ADDRESS - count)
        {
            DebugPrintf("%s: the code does not fit in the 4 GiB of a script, at line %d.\n", FUNCTION_FN, ln);
            return false;
        }

        const uint8_t opcode = (uint8_t)def->opcode;
        if (!code.Write(&opcode, 1))
            return false;

        for (size_t k = 0; k < def->operands.size(); k++)
        {
            const std::string empty;
            // Operands missing from the line are read as an empty text.
            const std::string &arg = (k < operands.size()) ? operands[k] : empty;
            if (!OperandFromText(def->operands[k], arg, operands, ln, state, op) || !WriteAsbOperand(&code, op))
                return false;
        }

        // count now holds the absolute address after this instruction, which the next label or
        // instruction uses.
        count = state.start + code.Tell();
        lines.pop();
    }

    DebugPrintf("%s: end of file reached before \"endfunction\" found.\n", FUNCTION_FN);
    return false;
}
