#include "BaseFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tinyxml.h>

#include "Utils.h"
#include "debug.h"
#include "platform.h"

namespace
{

uint16_t swap16(uint16_t v)
{
    return (uint16_t)((v >> 8) | (v << 8));
}

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

uint64_t swap64(uint64_t v)
{
    return ((uint64_t)swap32((uint32_t)v) << 32) | swap32((uint32_t)(v >> 32));
}

// Writes the document as TinyXML's printer lays it out, with every line end
// stored as CR LF as the XML files of this tool always have. The printer
// writes to the file first; the line ends are then widened in place, from
// the end of the file towards its start (each piece moves only further
// back, past what is still unread), through one bounded buffer. Every read,
// write, seek and the close are checked.
bool write_document(const TiXmlDocument *doc, const std::string &path)
{
    static const size_t PIECE = 1 << 16;
    FILE *f = Platform::OpenFile(path, "w+b");
    if (!f)
        return false;

    bool ok = doc->SaveFile(f) && fflush(f) == 0;
    int64_t size = ok ? Platform::Tell64(f) : -1;
    ok = size >= 0 && Platform::Seek64(f, 0, SEEK_SET) == 0;

    std::unique_ptr<char[]> in(new (std::nothrow) char[PIECE]), out(new (std::nothrow) char[2 * PIECE]);
    ok = ok && in && out;

    uint64_t lines = 0;
    for (int64_t done = 0; ok && done < size;)
    {
        size_t n = (size_t)std::min<int64_t>(PIECE, size - done);
        ok = fread(in.get(), 1, n, f) == n;
        for (size_t i = 0; ok && i < n; i++)
            lines += in[i] == '\n';
        done += (int64_t)n;
    }

    int64_t src_end = size, dst_end = size + (int64_t)lines;
    while (ok && src_end > 0)
    {
        size_t n = (size_t)std::min<int64_t>(PIECE, src_end);
        int64_t src = src_end - (int64_t)n;
        ok = Platform::Seek64(f, src, SEEK_SET) == 0 && fread(in.get(), 1, n, f) == n;

        size_t len = 0;
        for (size_t i = 0; ok && i < n; i++)
        {
            if (in[i] == '\n')
                out[len++] = '\r';
            out[len++] = in[i];
        }
        int64_t dst = dst_end - (int64_t)len;
        ok = ok && Platform::Seek64(f, dst, SEEK_SET) == 0 && fwrite(out.get(), 1, len, f) == len;
        src_end = src;
        dst_end = dst;
    }

    if (Platform::CloseFile(f) != 0)
        ok = false;
    return ok;
}

// Zero bytes behind a text that is parsed: TinyXML's parser can read a few
// bytes past the end of a multi-byte sequence cut off at the very end.
const size_t PADDING = 16;

// Reads the whole file into a buffer of its own with the padding behind the
// text. False when the file cannot be opened or read in full.
bool read_padded(const std::string &path, std::unique_ptr<char[]> &buf, size_t *size)
{
    FILE *f = Platform::OpenFile(path, "rb");
    if (!f)
        return false;

    bool ok = Platform::Seek64(f, 0, SEEK_END) == 0;
    int64_t length = ok ? Platform::Tell64(f) : -1;
    ok = length >= 0 && (uint64_t)length < SIZE_MAX - PADDING && Platform::Seek64(f, 0, SEEK_SET) == 0;
    if (ok)
    {
        buf.reset(new (std::nothrow) char[(size_t)length + PADDING]);
        ok = buf && (length == 0 || fread(buf.get(), 1, (size_t)length, f) == (size_t)length);
    }
    fclose(f);
    if (!ok)
        return false;

    memset(buf.get() + length, 0, PADDING);
    *size = (size_t)length;
    return true;
}

// ---- Character references ----
//
// TinyXML's legacy encoding keeps every raw byte as it is, but stores a
// numeric character reference as the low byte of its value. Before the
// parse, every reference that the parser decodes (in quoted attribute values
// and in element text, not in CDATA, comments, unquoted values or other
// markup) and whose value is 0x80 or more is rewritten in place, within its
// own bytes, so that the parser stores the UTF-8 bytes of its character:
// the reference becomes "&" bytes followed by those UTF-8 bytes, and the
// parser drops an "&" that starts no entity. Nothing moves, so every row and
// column the parser reports stays as it was. A reference to no character (a
// surrogate, or a value above 0x10FFFF) has its last digit replaced by a
// byte that is no digit: the parser then refuses it where it refuses any
// malformed reference, with the same message.
//
// The walk below follows TinyXML's own parse, step for step, only as far
// as it needs to tell where references are decoded; where the parser fails,
// the walk stops (what it rewrote before then changes no error).

bool is_blank(char c)
{
    return isspace((unsigned char)c) || c == '\n' || c == '\r';
}

char *skip_blanks(char *p)
{
    while (*p && is_blank(*p))
        p++;
    return p;
}

bool starts_with(const char *p, const char *tag)
{
    return strncmp(p, tag, strlen(tag)) == 0;
}

// An ASCII tag in any letter case.
bool starts_with_nocase(const char *p, const char *tag)
{
    for (; *tag; p++, tag++)
    {
        if (!*p || tolower((unsigned char)*p) != *tag)
            return false;
    }
    return true;
}

// Every byte from 127 up counts as a letter, as the parser has it.
bool is_name_start(char c)
{
    unsigned char u = (unsigned char)c;
    return u >= 127 || isalpha(u) || c == '_';
}

bool is_name_char(char c)
{
    unsigned char u = (unsigned char)c;
    return u >= 127 || isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':';
}

// Past the name at p, or null when no name starts there.
char *skip_name(char *p)
{
    if (!is_name_start(*p))
        return nullptr;
    while (*p && is_name_char(*p))
        p++;
    return p;
}

int digit_value(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Rewrites the reference from p up to end (just past its ";") whose value
// is value (above 0x10FFFF for any larger one).
void rewrite_reference(char *p, char *end, uint32_t value)
{
    if (value < 0x80)
        return;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    {
        // The value has two digits at least; the last stands before the ";".
        end[-2] = 'X';
        return;
    }
    char utf8[4];
    size_t n;
    if (value < 0x800)
    {
        utf8[0] = (char)(0xC0 | (value >> 6));
        n = 2;
    }
    else if (value < 0x10000)
    {
        utf8[0] = (char)(0xE0 | (value >> 12));
        n = 3;
    }
    else
    {
        utf8[0] = (char)(0xF0 | (value >> 18));
        n = 4;
    }
    for (size_t i = 1; i < n; i++)
        utf8[i] = (char)(0x80 | ((value >> (6 * (n - 1 - i))) & 0x3F));
    // A reference is 6 bytes long at least ("&#128;"), so "&" bytes lead.
    memset(p, '&', (size_t)(end - p) - n);
    memcpy(end - n, utf8, n);
}

// The entity or reference at p (an "&"), as the parser reads it: past it,
// or null where the parser fails. A numeric reference runs to the first
// ";" after it; its digits are those between that ";" and the nearest "x"
// (hexadecimal, lower case only) or "#" before it, and a byte among them
// that is no digit fails the parse.
char *skip_entity(char *p)
{
    static const char *const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    if (p[1] == '#' && p[2])
    {
        const bool hex = p[2] == 'x';
        if (hex && !p[3])
            return nullptr;
        char *end = strchr(p + (hex ? 3 : 2), ';');
        if (!end)
            return nullptr;
        char *first = end;
        while (first[-1] != (hex ? 'x' : '#'))
        {
            first--;
            if (digit_value(*first, hex) < 0)
                return nullptr;
        }
        uint32_t value = 0;
        for (const char *d = first; d < end; d++)
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + (uint32_t)digit_value(*d, hex), 0x110000);
        rewrite_reference(p, end + 1, value);
        return end + 1;
    }
    for (const char *e : named)
    {
        if (starts_with(p, e))
            return p + strlen(e);
    }
    // An "&" that starts no entity is dropped.
    return p + 1;
}

// Decoded text from p up to the closing tag (a quote, or "<" for element
// text): just past the tag, or null where the parser fails, as it does
// also when nothing follows the tag.
char *skip_decoded(char *p, const char *tag)
{
    while (*p && !starts_with(p, tag))
    {
        if (*p == '&')
        {
            p = skip_entity(p);
            if (!p)
                return nullptr;
        }
        else
        {
            p++;
        }
    }
    if (!*p)
        return nullptr;
    p += strlen(tag);
    return *p ? p : nullptr;
}

// One attribute at p: past it, or null.
char *skip_attribute(char *p)
{
    p = skip_name(p);
    if (!p || !*p)
        return nullptr;
    p = skip_blanks(p);
    if (*p != '=')
        return nullptr;
    p = skip_blanks(p + 1);
    if (*p == '"')
        return skip_decoded(p + 1, "\"");
    if (*p == '\'')
        return skip_decoded(p + 1, "'");
    // An unquoted value is kept as it stands.
    while (*p && !is_blank(*p) && *p != '/' && *p != '>')
    {
        if (*p == '"' || *p == '\'')
            return nullptr;
        p++;
    }
    return *p ? p : nullptr;
}

// The declaration at p ("<?xml"): its version, encoding and standalone
// values are read as attributes, anything else is passed over.
char *skip_declaration(char *p)
{
    p += 5;
    while (*p)
    {
        if (*p == '>')
            return p + 1;
        p = skip_blanks(p);
        if (starts_with_nocase(p, "version") || starts_with_nocase(p, "encoding") ||
            starts_with_nocase(p, "standalone"))
        {
            p = skip_attribute(p);
            if (!p)
                return nullptr;
        }
        else
        {
            while (*p && *p != '>' && !is_blank(*p))
                p++;
        }
    }
    return nullptr;
}

struct OpenElement
{
    const char *name;
    size_t length;
};

// The start tag at p ("<" and a name): past it, or null. An element that
// is not empty is added to open.
char *skip_start_tag(char *p, std::vector<OpenElement> &open)
{
    char *name = skip_blanks(p + 1);
    p = skip_name(name);
    if (!p || !*p)
        return nullptr;
    const size_t length = (size_t)(p - name);
    for (;;)
    {
        p = skip_blanks(p);
        if (!*p)
            return nullptr;
        if (*p == '/')
            return p[1] == '>' ? p + 2 : nullptr;
        if (*p == '>')
        {
            open.push_back({name, length});
            return p + 1;
        }
        p = skip_attribute(p);
        if (!p)
            return nullptr;
    }
}

// Rewrites the references of the text that the parser decodes (see above).
void decode_references(char *text)
{
    std::vector<OpenElement> open;
    char *p = skip_blanks(text);
    while (p && *p)
    {
        if (!open.empty() && *p != '<')
        {
            // Element text, up to the "<" that ends it.
            p = skip_decoded(p, "<");
            if (p)
                p--;
        }
        else if (!open.empty() && starts_with(p, "</"))
        {
            const OpenElement e = open.back();
            open.pop_back();
            p += 2;
            if (strncmp(p, e.name, e.length) != 0)
                return;
            p = skip_blanks(p + e.length);
            if (*p != '>')
                return;
            p++;
        }
        else if (*p != '<')
        {
            // Text outside every element ends the document.
            return;
        }
        else if (starts_with_nocase(p, "<?xml"))
        {
            p = skip_declaration(p);
        }
        else if (starts_with(p, "<!--"))
        {
            const char *end = strstr(p + 4, "-->");
            p = end ? p + (end - p) + 3 : p + strlen(p);
        }
        else if (starts_with(p, "<![CDATA["))
        {
            const char *end = strstr(p + 9, "]]>");
            p = end && end[3] ? p + (end - p) + 3 : nullptr;
        }
        else if (starts_with(p, "<!") || !is_name_start(p[1]))
        {
            // Anything else in angle brackets, up to the next ">".
            const char *end = strchr(p, '>');
            p = end ? p + (end - p) + 1 : p + strlen(p);
        }
        else
        {
            p = skip_start_tag(p, open);
        }
        if (p)
            p = skip_blanks(p);
    }
}

// Parses the text as TinyXML's file loader does (CR LF and lone CR become
// LF, the text ends at its first NUL), byte for byte in TinyXML's legacy
// encoding so that Shift-JIS bytes cannot swallow a quote or an "&", after
// dropping a leading UTF-8 byte-order mark. Character references give the
// UTF-8 bytes of their character (see above).
void parse_text(TiXmlDocument &doc, char *text)
{
    char *q = text;
    for (const char *p = text; *p;)
    {
        if (*p == '\r')
        {
            *q++ = '\n';
            p++;
            if (*p == '\n')
                p++;
        }
        else
        {
            *q++ = *p++;
        }
    }
    *q = 0;

    if ((uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF)
        text += 3;
    decode_references(text);
    doc.Parse(text, nullptr, TIXML_ENCODING_LEGACY);
}

// Parses a NUL-padded text and compiles it into the file object; a null
// text is a file that could not be read. The one road of both compile-from
// calls, so that their messages are the same.
bool compile_padded(BaseFile &file, std::unique_ptr<char[]> text, const std::string &path, bool show_error,
                    bool big_endian)
{
    if (!text)
    {
        if (show_error)
            DebugPrintf("Cannot open file \"%s\"\n", path.c_str());
        return false;
    }

    TiXmlDocument doc;
    parse_text(doc, text.get());
    text.reset();
    if (doc.Error())
    {
        if (show_error)
            DebugPrintf("Error parsing file \"%s\". This is what tinyxml has to say: %s. Row=%d, col=%d.\n",
                        path.c_str(), doc.ErrorDesc(), doc.ErrorRow(), doc.ErrorCol());
        return false;
    }

    bool ret = file.Compile(&doc, big_endian);
    if (!ret && show_error)
        DebugPrintf("Compilation of file \"%s\" failed.\n", path.c_str());
    return ret;
}

} // namespace

bool BaseFile::Load(const uint8_t *, uint64_t)
{
    return false;
}

bool BaseFile::LoadFromFile(const std::string &path, bool show_error)
{
    uint64_t size;
    uint8_t *buf = Utils::ReadFile(path, &size, show_error);
    if (!buf)
        return false;

    bool ret = Load(buf, size);
    delete[] buf;
    return ret;
}

TiXmlDocument *BaseFile::Decompile() const
{
    return nullptr;
}

bool BaseFile::Compile(TiXmlDocument *, bool)
{
    return false;
}

bool BaseFile::DecompileToFile(const std::string &path, bool show_error, bool build_path)
{
    TiXmlDocument *doc = Decompile();
    if (!doc)
    {
        if (show_error)
            DebugPrintf("Decompilation of file \"%s\" failed.\n", path.c_str());
        return false;
    }

    if (build_path && !Utils::CreatePath(path, false))
    {
        if (show_error)
            DebugPrintf("Cannot create path for file \"%s\"\n", path.c_str());
        delete doc;
        return false;
    }

    bool ret = write_document(doc, path);
    delete doc;

    if (!ret)
    {
        if (show_error)
            DebugPrintf("Cannot create/write file \"%s\"\n", path.c_str());
        return false;
    }
    return true;
}

bool BaseFile::CompileFromFile(const std::string &path, bool show_error, bool big_endian)
{
    // The file is opened through the platform layer, so that a folder or a
    // missing file is refused alike.
    std::unique_ptr<char[]> text;
    size_t size = 0;
    if (!read_padded(path, text, &size))
        text.reset();
    return compile_padded(*this, std::move(text), path, show_error, big_endian);
}

bool BaseFile::CompileFromText(const uint8_t *data, uint64_t size, const std::string &path, bool show_error,
                               bool big_endian)
{
    std::unique_ptr<char[]> text;
    if (data && size < SIZE_MAX - PADDING)
    {
        text.reset(new (std::nothrow) char[(size_t)size + PADDING]);
        if (text)
        {
            if (size)
                memcpy(text.get(), data, (size_t)size);
            memset(text.get() + size, 0, PADDING);
        }
    }
    return compile_padded(*this, std::move(text), path, show_error, big_endian);
}

uint8_t *BaseFile::Save(uint64_t *)
{
    return nullptr;
}

bool BaseFile::SaveToFile(const std::string &path, bool show_error, bool build_path)
{
    uint64_t size;
    uint8_t *buf = Save(&size);
    if (!buf)
        return false;

    bool ret = Utils::WriteFileBool(path, buf, size, show_error, build_path);
    delete[] buf;
    return ret;
}

uint16_t BaseFile::val16(uint16_t v) const
{
    return big_endian ? swap16(v) : v;
}

uint32_t BaseFile::val32(uint32_t v) const
{
    return big_endian ? swap32(v) : v;
}

uint64_t BaseFile::val64(uint64_t v) const
{
    return big_endian ? swap64(v) : v;
}

float BaseFile::val_float(float f) const
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    u = val32(u);
    memcpy(&f, &u, sizeof(f));
    return f;
}

void BaseFile::copy_float(void *dst, float f) const
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    u = val32(u);
    memcpy(dst, &u, sizeof(u));
}

uint8_t *BaseFile::GetOffsetPtr(const void *base, uint32_t offset, bool native) const
{
    uint32_t off = native ? offset : val32(offset);
    return (uint8_t *)base + off;
}

uint8_t *BaseFile::GetOffsetPtr(const void *base, const uint32_t *table, uint32_t idx, bool native) const
{
    uint32_t off = native ? table[idx] : val32(table[idx]);
    return (uint8_t *)base + off;
}

void BaseFile::ModTable(uint32_t *offsets, uint32_t count, int32_t add)
{
    for (uint32_t i = 0; i < count; i++)
        offsets[i] = val32(val32(offsets[i]) + (uint32_t)add);
}

uint32_t BaseFile::GetHighestValueIdx(const uint32_t *values, uint32_t count, bool native)
{
    uint32_t highest = 0;
    uint32_t idx = 0xFFFFFFFF;

    for (uint32_t i = 0; i < count; i++)
    {
        uint32_t v = native ? values[i] : val32(values[i]);
        if (v > highest)
        {
            highest = v;
            idx = i;
        }
    }
    return idx;
}

const char *BaseFile::FindString(const char *list, const char *str, uint64_t count)
{
    const char *p = list;
    for (uint64_t i = 0; i < count; i++)
    {
        if (strcmp(p, str) == 0)
            return p;
        p += strlen(p) + 1;
    }
    return nullptr;
}

std::string BaseFile::GetString(const void *base, uint32_t offset, bool native) const
{
    if (offset == 0)
        return std::string();
    return std::string((const char *)GetOffsetPtr(base, offset, native));
}

std::u16string BaseFile::GetString16(const void *base, uint32_t offset, bool native) const
{
    std::u16string out;
    if (offset == 0)
        return out;

    // Units are copied one by one: the text need not be 2-byte aligned.
    const uint8_t *p = GetOffsetPtr(base, offset, native);
    for (;;)
    {
        uint16_t unit;
        memcpy(&unit, p, sizeof(unit));
        unit = val16(unit);
        if (unit == 0)
            break;
        out += (char16_t)unit;
        p += 2;
    }
    return out;
}

std::string BaseFile::GetString16AsUtf8(const void *base, uint32_t offset, bool native) const
{
    if (offset == 0)
        return std::string();
    return Utils::Ucs2ToUtf8(GetString16(base, offset, native));
}

uint32_t BaseFile::GetStringOffset(uint32_t start, const std::vector<std::string> &list, const std::string &str)
{
    if (str.empty())
        return 0;

    uint32_t offset = start;
    for (const std::string &s : list)
    {
        if (s == str)
            return offset;
        offset += (uint32_t)s.size() + 1;
    }
    return 0xFFFFFFFF;
}

char *BaseFile::WriteStringList(char *dst, const std::vector<std::string> &list)
{
    for (const std::string &s : list)
    {
        memcpy(dst, s.c_str(), s.size() + 1);
        dst += s.size() + 1;
    }
    return dst;
}

bool BaseFile::SmartLoad(const std::string &path, bool show_error, bool big_endian)
{
    if (Utils::EndsWith(path, ".xml", false))
        return CompileFromFile(path, show_error, big_endian);
    return LoadFromFile(path, show_error);
}

bool BaseFile::SmartSave(const std::string &path, bool show_error, bool build_path)
{
    if (Utils::EndsWith(path, ".xml", false))
        return DecompileToFile(path, show_error, build_path);
    return SaveToFile(path, show_error, build_path);
}
