#include "BaseFile.h"

#include <cstring>
#include <new>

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
// writes to the file first; the text is then read back and written again
// over it with the line ends widened, which only makes it longer. Every
// write, seek and the close are checked.
bool write_document(const TiXmlDocument *doc, const std::string &path)
{
    FILE *f = Platform::OpenFile(path, "w+b");
    if (!f)
        return false;

    bool ok = doc->SaveFile(f) && fflush(f) == 0;

    std::string printed;
    if (ok)
    {
        int64_t size = Platform::Tell64(f);
        ok = size >= 0 && Platform::Seek64(f, 0, SEEK_SET) == 0;
        if (ok)
        {
            printed.resize((size_t)size);
            ok = size == 0 || fread(&printed[0], 1, (size_t)size, f) == (size_t)size;
        }
    }

    if (ok)
    {
        std::string out;
        out.reserve(printed.size() + printed.size() / 16);
        for (char c : printed)
        {
            if (c == '\n')
                out += '\r';
            out += c;
        }

        ok = Platform::Seek64(f, 0, SEEK_SET) == 0 &&
             (out.empty() || fwrite(out.data(), 1, out.size(), f) == out.size());
    }

    if (Platform::CloseFile(f) != 0)
        ok = false;
    return ok;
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
    TiXmlDocument doc;

    // The file is opened here, through the platform layer, so that a folder
    // or a missing file is refused alike; TinyXML parses the open file.
    FILE *f = Platform::OpenFile(path, "rb");
    bool loaded = f && doc.LoadFile(f, TIXML_ENCODING_UNKNOWN);
    if (f)
        fclose(f);

    if (!loaded)
    {
        if (show_error)
        {
            if (!f || doc.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE)
                DebugPrintf("Cannot open file \"%s\"\n", path.c_str());
            else
                DebugPrintf("Error parsing file \"%s\". This is what tinyxml has to say: %s. Row=%d, col=%d.\n",
                            path.c_str(), doc.ErrorDesc(), doc.ErrorRow(), doc.ErrorCol());
        }
        return false;
    }

    bool ret = Compile(&doc, big_endian);
    if (!ret && show_error)
        DebugPrintf("Compilation of file \"%s\" failed.\n", path.c_str());
    return ret;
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
