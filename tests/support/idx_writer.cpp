/*
 * Assembles pack-index images from an IdxLayout, writing every field little-endian byte by byte.
 * build_idx writes each chunk's length field before its records, so it works out the next chunk's
 * 16-aligned start in advance. It hands the recorded positions to the caller only once the image
 * is complete. idx_layout derives an IdxLayout from one archive layout and the positions reported
 * for it.
 */
#include "idx_writer.h"

#include <cstring>
#include <stdexcept>

#include "IdxFile.h"

namespace test
{

namespace
{

// Rounds up to a multiple of 16: 33 gives 48, and 48 stays 48.
uint64_t align16(uint64_t pos)
{
    return (pos + 15) & ~(uint64_t)15;
}

void add32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out += (char)(v >> (8 * i));
}

void add64(std::string &out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        out += (char)(v >> (8 * i));
}

void pad16(std::string &out)
{
    out.resize(align16(out.size()), '\0');
}

} // namespace

// 8 tag bytes, six 32-bit words and 16 identity bytes make the 48 bytes that build_idx requires of
// every pack header.
std::string pack_header(uint32_t header_tag, uint32_t data_start, const uint8_t ident[16])
{
    std::string h = "PACKHEDR";
    add32(h, 32);
    add32(h, 0);
    add32(h, 0x10000);
    add32(h, header_tag);
    add32(h, data_start);
    add32(h, 1);
    h.append((const char *)ident, 16);
    return h;
}

std::string build_idx(const IdxLayout &layout, IdxImageInfo *info)
{
    IdxImageInfo plan;
    std::string out = "ENDILTLE";
    add64(out, 0);
    for (const std::string &p : layout.packs)
    {
        if (p.size() != 48)
            throw std::logic_error("pack headers are 48 bytes");
        out += p;
    }

    plan.toc_pos = out.size();
    // The header is 32 bytes and each record 40. Two entries at 64 put FSLS at
    // align16(64+32+80)=176, and the length field then holds 176-64-16=96.
    uint64_t fsls_pos = align16(plan.toc_pos + 32 + 40 * (uint64_t)layout.entries.size());
    out += "PACKTOC ";
    add32(out, (uint32_t)(fsls_pos - plan.toc_pos - 16));
    add32(out, 0);
    add32(out, 40);
    add32(out, (uint32_t)layout.entries.size());
    add32(out, 16);
    add32(out, 0);
    for (const IdxLayoutEntry &e : layout.entries)
    {
        plan.toc_records.push_back(out.size());
        add32(out, e.attributes);
        add32(out, e.name_idx);
        add32(out, e.pack_idx);
        add32(out, 0);
        // Directories put their child range where members keep offset, size and compressed size,
        // so every record stays 40 bytes.
        if (e.attributes == 1)
        {
            add32(out, e.first_child);
            add32(out, e.child_count);
            add64(out, 0);
            add64(out, 0);
        }
        else
        {
            add64(out, e.offset);
            add64(out, e.size);
            add64(out, e.compressed_size);
        }
    }
    // This lands exactly on the fsls_pos computed above.
    pad16(out);

    plan.fsls_pos = out.size();
    plan.strt_pos = align16(plan.fsls_pos + 32 + 40 * (uint64_t)layout.fsls.size());
    out += "PACKFSLS";
    add32(out, (uint32_t)(plan.strt_pos - plan.fsls_pos - 16));
    add32(out, 0);
    add32(out, (uint32_t)layout.fsls.size());
    add32(out, 40);
    add32(out, 16);
    add32(out, 0);
    for (const IdxLayoutFsls &f : layout.fsls)
    {
        plan.fsls_records.push_back(out.size());
        add32(out, f.name_idx);
        add32(out, f.pack_idx);
        add64(out, f.offset);
        add64(out, f.size);
        out.append((const char *)f.md5, 16);
    }
    pad16(out);

    // The current length is passed along as the position the name table will have in the image.
    out += names_table(layout.names, out.size());
    plan.total_size = out.size();
    if (info)
        *info = plan;
    return out;
}

IdxLayout idx_layout(const ApkLayout &archive, const ApkImageInfo *info)
{
    IdxLayout idx;
    uint32_t data_start = 0;
    if (info)
    {
        // Zero positions are skipped, and the first nonzero one becomes the header's data start;
        // without info it stays 0.
        for (uint64_t pos : info->member_data)
        {
            if (pos)
            {
                data_start = (uint32_t)pos;
                break;
            }
        }
    }
    idx.packs.push_back(pack_header(archive.header_tag, data_start, archive.header_ident));
    idx.names = archive.names;
    for (size_t i = 0; i < archive.entries.size(); i++)
    {
        const ApkLayoutEntry &a = archive.entries[i];
        IdxLayoutEntry e;
        e.attributes = a.attributes;
        e.name_idx = a.name_idx;
        e.pack_idx = a.pack_idx;
        e.first_child = a.first_child;
        e.child_count = a.child_count;
        if (a.attributes != 1)
        {
            // at throws std::out_of_range if info lists fewer positions than there are entries.
            e.offset = info ? info->member_data.at(i) : 0;
            e.size = a.size;
            // Only compressed members (0x200) get a compressed size, which is the length of their
            // stored data.
            e.compressed_size = a.attributes == 0x200 ? a.data.size() : 0;
        }
        idx.entries.push_back(e);
    }
    for (size_t i = 0; i < archive.subs.size(); i++)
    {
        IdxLayoutFsls f;
        f.name_idx = archive.subs[i].name_idx;
        f.pack_idx = archive.subs[i].pack_idx;
        if (info)
        {
            f.offset = info->sub_start.at(i);
            f.size = info->sub_length.at(i);
        }
        idx.fsls.push_back(f);
    }
    return idx;
}

std::string saved_idx(IdxFile &idx)
{
    uint64_t size = 0;
    // The caller owns the array Save returns and frees it with delete[]; a null return gives an
    // empty string.
    uint8_t *buf = idx.Save(&size);
    if (!buf)
        return std::string();
    std::string image((const char *)buf, size);
    delete[] buf;
    return image;
}

std::string header_bytes(const PACKHEDRHeader &header)
{
    return std::string((const char *)&header, sizeof(header));
}

} // namespace test
