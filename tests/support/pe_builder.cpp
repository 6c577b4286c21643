/*
 * Writes a minimal PE image into a zeroed 0x400-byte buffer at fixed offsets. It holds the DOS
 * pointer to the PE header, the COFF and optional headers and one section header. With
 * with_version set, it adds a three-level resource tree leading to a VS_VERSIONINFO block.
 */
#include "pe_builder.h"

#include <cstring>

namespace test
{

namespace
{

// Little-endian store into a buffer that must already reach at+1.
void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A resource directory at `at` with one id entry (after `named` named ones
// pointing nowhere useful) whose offset field is `target`.
void directory(std::vector<uint8_t> &b, size_t at, uint32_t id, uint32_t target, bool named)
{
    // The directory header is 16 bytes, with the named-entry count at +12 and the id-entry count
    // at +14. 8-byte entries follow it, and the id entry comes after any named one.
    size_t entry = at + 16;
    if (named)
    {
        put16(b, at + 12, 1);
        put32(b, entry, 0x80000000 | 0x1F0);   // a name string
        put32(b, entry + 4, 0x80000000 | 0x1F0);
        entry += 8;
    }
    put16(b, at + 14, 1);
    put32(b, entry, id);
    put32(b, entry + 4, target);
}

} // namespace

std::vector<uint8_t> build_pe(const PeOptions &o)
{
    std::vector<uint8_t> b(PE_RESOURCE_FILE + 0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, PE_HEADER);
    memcpy(&b[PE_HEADER], "PE\0\0", 4);

    size_t coff = PE_HEADER + 4;
    // This is the offset of the data-directory array inside the optional header; 16 entries of 8
    // bytes follow it, and the word just before it holds their count.
    uint32_t directories = o.pe32plus ? 112 : 96;
    uint32_t optional_size = directories + 16 * 8;
    put16(b, coff, o.pe32plus ? 0x8664 : 0x14C);
    put16(b, coff + 2, 1);
    put16(b, coff + 16, optional_size);
    size_t optional = coff + 20;
    put16(b, optional, o.pe32plus ? 0x20B : 0x10B);
    put32(b, optional + directories - 4, 16);

    size_t section = optional + optional_size;
    memcpy(&b[section], o.with_version ? ".rsrc" : ".text", 5);
    put32(b, section + 8, 0x200);
    put32(b, section + 12, PE_RESOURCE_RVA);
    put32(b, section + 16, 0x200);
    put32(b, section + 20, PE_RESOURCE_FILE);
    if (!o.with_version)
        return b;

    // Directory entry 2, at +16 in the array, points at the resource section.
    put32(b, optional + directories + 16, PE_RESOURCE_RVA);
    put32(b, optional + directories + 20, 0x200);

    // Type 16 (version) -> name 1 -> language 0x409 -> data entry.
    size_t r = PE_RESOURCE_FILE;
    // These offsets are relative to the section. The high bit marks a subdirectory, and the
    // language level points without it at the data entry at 0x60.
    directory(b, r, 16, 0x80000000 | 0x20, o.named_entry_first);
    directory(b, r + 0x20, 1, 0x80000000 | 0x40, false);
    directory(b, r + 0x40, 0x409, 0x60, false);
    const uint32_t info_at = 0x70;
    const uint32_t info_size = 92;
    put32(b, r + 0x60, PE_RESOURCE_RVA + info_at);
    put32(b, r + 0x64, info_size);

    // VS_VERSIONINFO: three words, the key in UTF-16, padding, the fixed information.
    size_t v = r + info_at;
    put16(b, v, info_size);
    // 92 is 40 bytes plus the 52-byte fixed block. The 40 bytes are the three header words, then
    // the 15 UTF-16 characters and terminator from +6, padded to 32 bits.
    put16(b, v + 2, 52);
    const char *key = "VS_VERSION_INFO";
    for (size_t i = 0; key[i]; i++)
        put16(b, v + 6 + 2 * i, (uint8_t)key[i]);
    size_t fixed = v + 40;
    put32(b, fixed, o.signature);
    put32(b, fixed + 4, 0x10000);
    put32(b, fixed + 8, ((uint32_t)o.version[0] << 16) | o.version[1]);
    put32(b, fixed + 12, ((uint32_t)o.version[2] << 16) | o.version[3]);
    return b;
}

} // namespace test
