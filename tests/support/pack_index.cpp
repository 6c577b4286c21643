#include "pack_index.h"

#include <stdexcept>

namespace test
{

namespace
{

void add32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += (char)(v >> (8 * i));
}

void add64(std::string &s, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        s += (char)(v >> (8 * i));
}

void pad16(std::string &s)
{
    while (s.size() % 16)
        s += '\0';
}

struct Placed
{
    size_t pack;
    size_t entry;       // in that pack's layout; SIZE_MAX for the common root
};

} // namespace

std::string build_pack_index(const std::vector<IdxPackSource> &packs)
{
    if (packs.empty())
        throw std::logic_error("an index describes at least one pack");

    // One name list: every pack's names in pack order.
    std::vector<std::string> names;
    std::vector<uint32_t> name_base;
    for (const IdxPackSource &p : packs)
    {
        name_base.push_back((uint32_t)names.size());
        names.insert(names.end(), p.layout->names.begin(), p.layout->names.end());
    }

    // Breadth-first over the common root, so that every directory's
    // children get consecutive places.
    std::vector<Placed> order{{0, SIZE_MAX}};
    std::vector<std::pair<uint32_t, uint32_t>> children;    // first, count per placed directory
    for (size_t i = 0; i < order.size(); i++)
    {
        const Placed pl = order[i];
        uint32_t first = (uint32_t)order.size();
        if (pl.entry == SIZE_MAX)
        {
            for (size_t p = 0; p < packs.size(); p++)
            {
                const ApkLayoutEntry &root = packs[p].layout->entries.at(0);
                for (uint32_t c = 0; c < root.child_count; c++)
                    order.push_back({p, root.first_child + c});
            }
        }
        else
        {
            const ApkLayoutEntry &e = packs[pl.pack].layout->entries.at(pl.entry);
            if (e.attributes == 1)
                for (uint32_t c = 0; c < e.child_count; c++)
                    order.push_back({pl.pack, e.first_child + c});
        }
        children.push_back({first, (uint32_t)order.size() - first});
    }

    std::string out;
    out += "ENDILTLE";
    add64(out, 0);
    for (const IdxPackSource &p : packs)
    {
        uint64_t data_start = 0;
        for (size_t i = 0; i < p.layout->entries.size(); i++)
            if (p.layout->entries[i].attributes != 1)
            {
                data_start = p.info->member_data.at(i);
                break;
            }
        out += "PACKHEDR";
        add32(out, 32);
        add32(out, 0);
        add32(out, 0x10000);
        add32(out, p.layout->header_tag);
        add32(out, (uint32_t)data_start);
        add32(out, 1);
        out.append((const char *)p.layout->header_ident, 16);
    }

    size_t toc = out.size();
    out += "PACKTOC ";
    add32(out, 0);
    add32(out, 0);
    add32(out, 40);
    add32(out, (uint32_t)order.size());
    add32(out, 16);
    add32(out, 0);
    for (size_t i = 0; i < order.size(); i++)
    {
        const Placed &pl = order[i];
        if (pl.entry == SIZE_MAX)
        {
            const ApkLayoutEntry &root = packs[0].layout->entries.at(0);
            add32(out, 1);
            add32(out, name_base[0] + root.name_idx);
            add32(out, 0);
            add32(out, 0);
            add32(out, children[i].first);
            add32(out, children[i].second);
            add64(out, 0);
            add64(out, 0);
            continue;
        }
        const ApkLayoutEntry &e = packs[pl.pack].layout->entries.at(pl.entry);
        add32(out, e.attributes);
        add32(out, name_base[pl.pack] + e.name_idx);
        add32(out, (uint32_t)pl.pack);
        add32(out, 0);
        if (e.attributes == 1)
        {
            add32(out, children[i].first);
            add32(out, children[i].second);
            add64(out, 0);
            add64(out, 0);
        }
        else
        {
            add64(out, packs[pl.pack].info->member_data.at(pl.entry));
            add64(out, e.size);
            add64(out, e.attributes == 0x200 ? e.data.size() : 0);
        }
    }
    pad16(out);

    size_t fsls = out.size();
    size_t sub_count = 0;
    for (const IdxPackSource &p : packs)
        sub_count += p.layout->subs.size();
    out += "PACKFSLS";
    add32(out, 0);
    add32(out, 0);
    add32(out, (uint32_t)sub_count);
    add32(out, 40);
    add32(out, 16);
    add32(out, 0);
    for (size_t p = 0; p < packs.size(); p++)
    {
        const ApkLayout &l = *packs[p].layout;
        for (size_t s = 0; s < l.subs.size(); s++)
        {
            add32(out, name_base[p] + l.subs[s].name_idx);
            add32(out, (uint32_t)p);
            add64(out, packs[p].info->sub_start.at(s));
            add64(out, packs[p].info->sub_length.at(s));
            uint8_t digest[16];
            sub_md5(l.subs[s], digest);
            out.append((const char *)digest, 16);
        }
    }
    pad16(out);
    size_t strt = out.size();
    out += names_table(names, strt);

    put32(out, toc + 8, (uint32_t)(fsls - toc - 16));
    put32(out, fsls + 8, (uint32_t)(strt - fsls - 16));
    return out;
}

} // namespace test
