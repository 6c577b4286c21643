#include "UtilsExeVersion.h"

#include <cstring>

#include "FileStream.h"

namespace
{

const uint32_t RT_VERSION = 16;
const uint32_t VS_VERSION_INFO = 1;
const uint32_t FIXED_INFO_SIGNATURE = 0xFEEF04BD;
const uint64_t FIXED_INFO_SIZE = 52;
const uint32_t HIGH_BIT = 0x80000000;

// Reads of little-endian fields at absolute offsets of the image.
class ImageReader
{
public:
    explicit ImageReader(Stream *s) : stream(s) {}

    bool bytes(uint64_t offset, void *out, uint64_t size)
    {
        return offset <= (uint64_t)INT64_MAX && stream->Seek((int64_t)offset, 0) && stream->Read(out, size);
    }
    bool u16(uint64_t offset, uint32_t *v)
    {
        uint8_t b[2];
        if (!bytes(offset, b, 2))
            return false;
        *v = (uint32_t)b[0] | ((uint32_t)b[1] << 8);
        return true;
    }
    bool u32(uint64_t offset, uint32_t *v)
    {
        uint8_t b[4];
        if (!bytes(offset, b, 4))
            return false;
        *v = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
        return true;
    }

private:
    Stream *stream;
};

struct Section
{
    uint32_t va, virtual_size, raw_size, raw_ptr;
};

// The section table and the address translation of the image.
class PeImage
{
public:
    explicit PeImage(ImageReader &r) : rd(r) {}

    // Reads the headers; false when the image is no PE file.
    bool Open();
    // The file offset of the bytes [rva, rva + size), which must lie in the
    // file data of one section.
    bool RvaToOffset(uint32_t rva, uint64_t size, uint64_t *offset);

    uint32_t resource_rva = 0;
    uint32_t resource_size = 0;

private:
    ImageReader &rd;
    uint64_t sections = 0;      // offset of the section table
    uint32_t section_count = 0;
};

bool PeImage::Open()
{
    uint8_t mz[2], pe[4];
    uint32_t e_lfanew;
    if (!rd.bytes(0, mz, 2) || memcmp(mz, "MZ", 2) != 0 || !rd.u32(0x3C, &e_lfanew))
        return false;
    uint64_t coff = (uint64_t)e_lfanew + 4;
    if (!rd.bytes(e_lfanew, pe, 4) || memcmp(pe, "PE\0\0", 4) != 0)
        return false;

    uint32_t optional_size, magic, rva_count;
    if (!rd.u16(coff + 2, &section_count) || !rd.u16(coff + 16, &optional_size))
        return false;
    uint64_t optional = coff + 20;
    if (!rd.u16(optional, &magic))
        return false;

    // The data directories follow the fixed fields, whose length differs
    // between the 32-bit and the 64-bit form; the resource table is the third.
    uint64_t directories;
    if (magic == 0x10B)
        directories = 96;
    else if (magic == 0x20B)
        directories = 112;
    else
        return false;
    if (directories + 3 * 8 > optional_size || !rd.u32(optional + directories - 4, &rva_count) || rva_count < 3)
        return false;
    if (!rd.u32(optional + directories + 16, &resource_rva) || !rd.u32(optional + directories + 20, &resource_size))
        return false;

    sections = optional + optional_size;
    return resource_rva != 0 && resource_size != 0;
}

bool PeImage::RvaToOffset(uint32_t rva, uint64_t size, uint64_t *offset)
{
    for (uint32_t i = 0; i < section_count; i++)
    {
        uint64_t at = sections + 40ull * i;
        Section s;
        if (!rd.u32(at + 8, &s.virtual_size) || !rd.u32(at + 12, &s.va) || !rd.u32(at + 16, &s.raw_size) ||
            !rd.u32(at + 20, &s.raw_ptr))
            return false;
        if (rva < s.va)
            continue;
        uint64_t inside = (uint64_t)rva - s.va;
        uint64_t extent = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
        if (inside >= extent)
            continue;
        // Bytes past the section's file data exist only in memory.
        if (inside > s.raw_size || size > s.raw_size - inside)
            return false;
        *offset = (uint64_t)s.raw_ptr + inside;
        return true;
    }
    return false;
}

// A walk down the resource tree; offsets inside it count from its start and
// must stay inside its size.
class ResourceTree
{
public:
    ResourceTree(ImageReader &r, uint64_t start, uint32_t size) : rd(r), base(start), size(size) {}

    // The entry of a directory with the given id, or the first entry when
    // any_entry; *target is its offset field.
    bool Find(uint32_t dir, bool any_entry, uint32_t id, uint32_t *target)
    {
        uint32_t named, ids;
        if (!inside(dir, 16) || !rd.u16(base + dir + 12, &named) || !rd.u16(base + dir + 14, &ids))
            return false;
        uint32_t first = any_entry ? 0 : named;   // id entries follow the named ones
        for (uint32_t k = first; k < named + ids; k++)
        {
            uint64_t entry = (uint64_t)dir + 16 + 8ull * k;
            uint32_t name;
            if (!inside(entry, 8) || !rd.u32(base + entry, &name) || !rd.u32(base + entry + 4, target))
                return false;
            if (any_entry || name == id)
                return true;
        }
        return false;
    }

    bool inside(uint64_t offset, uint64_t length) const
    {
        return offset <= size && length <= size - offset;
    }

    ImageReader &rd;
    uint64_t base;
    uint32_t size;
};

// The offset of the fixed file information inside a version resource of
// the given size at the offset, or false.
bool fixed_info_offset(ImageReader &rd, uint64_t at, uint64_t data_size, uint64_t *info)
{
    uint32_t length, value_length;
    if (data_size < 6 || !rd.u16(at, &length) || !rd.u16(at + 2, &value_length))
        return false;
    uint64_t total = length < data_size ? length : data_size;
    if (value_length == 0)
        return false;
    // The key (UTF-16, NUL-terminated) follows the three words; the value
    // starts at the next multiple of 4.
    uint64_t p = 6;
    for (;;)
    {
        uint32_t c;
        if (p + 2 > total || !rd.u16(at + p, &c))
            return false;
        p += 2;
        if (c == 0)
            break;
    }
    p = (p + 3) & ~(uint64_t)3;
    if (value_length < FIXED_INFO_SIZE || p > total || FIXED_INFO_SIZE > total - p)
        return false;
    *info = at + p;
    return true;
}

} // namespace

namespace Utils
{

float GetExeVersion(Stream *image)
{
    ImageReader rd(image);
    PeImage pe(rd);
    uint64_t tree_offset;
    if (!pe.Open() || !pe.RvaToOffset(pe.resource_rva, pe.resource_size, &tree_offset))
        return 0;

    // Type RT_VERSION, then the resource VS_VERSION_INFO, then its first
    // language, which holds the data entry.
    ResourceTree tree(rd, tree_offset, pe.resource_size);
    uint32_t level1, level2, data_entry;
    if (!tree.Find(0, false, RT_VERSION, &level1) || !(level1 & HIGH_BIT) ||
        !tree.Find(level1 & ~HIGH_BIT, false, VS_VERSION_INFO, &level2) || !(level2 & HIGH_BIT) ||
        !tree.Find(level2 & ~HIGH_BIT, true, 0, &data_entry) || (data_entry & HIGH_BIT) ||
        !tree.inside(data_entry, 16))
        return 0;

    uint32_t data_rva, data_size;
    uint64_t data_offset, info;
    if (!rd.u32(tree.base + data_entry, &data_rva) || !rd.u32(tree.base + data_entry + 4, &data_size) ||
        !pe.RvaToOffset(data_rva, data_size, &data_offset) ||
        !fixed_info_offset(rd, data_offset, data_size, &info))
        return 0;

    uint32_t signature, ms, ls;
    if (!rd.u32(info, &signature) || signature != FIXED_INFO_SIGNATURE || !rd.u32(info + 8, &ms) ||
        !rd.u32(info + 12, &ls))
        return 0;
    return (float)(ms >> 16) + (float)(ms & 0xFFFF) / 100.0f + (float)(ls >> 16) / 1000.0f;
}

float GetExeVersion(const std::string &path)
{
    FileStream file("rb");
    if (!file.LoadFromFile(path, false))
        return 0;
    return GetExeVersion(&file);
}

} // namespace Utils
