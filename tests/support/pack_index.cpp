/*
 * Merges the index layouts of several archives into one. Names are concatenated, and each pack's
 * entries and sub-archives are rebased by that pack's name offset. The entry tree is rebuilt
 * breadth-first under one shared root, and entry 0 of every pack's layout is taken as that pack's
 * root.
 */
#include "pack_index.h"

#include <cstdint>
#include <stdexcept>

namespace test
{

namespace
{

// One place in the merged entry order, naming which pack's entry fills it.
struct Placed
{
    size_t pack;
    size_t entry;       // in that pack's index layout; SIZE_MAX for the common root
};

} // namespace

IdxLayout pack_index_layout(const std::vector<IdxPackSource> &packs)
{
    if (packs.empty())
        throw std::logic_error("an index describes at least one pack");

    std::vector<IdxLayout> one;
    std::vector<uint32_t> name_base;
    IdxLayout idx;
    for (size_t p = 0; p < packs.size(); p++)
    {
        one.push_back(idx_layout(*packs[p].layout, packs[p].info));
        // This is the offset of this pack's names in the merged list: if pack 0 has 3 names, pack
        // 1's name 0 becomes 3.
        name_base.push_back((uint32_t)idx.names.size());
        idx.packs.push_back(one.back().packs.at(0));
        idx.names.insert(idx.names.end(), one.back().names.begin(), one.back().names.end());
        for (size_t s = 0; s < one.back().fsls.size(); s++)
        {
            IdxLayoutFsls f = one.back().fsls[s];
            f.name_idx += name_base[p];
            f.pack_idx = (uint32_t)p;
            // Digests come from sub_md5, since idx_layout leaves them zero.
            sub_md5(packs[p].layout->subs[s], f.md5);
            idx.fsls.push_back(f);
        }
    }

    // Breadth-first over the common root, so that every directory's
    // children get consecutive places.
    std::vector<Placed> order{{0, SIZE_MAX}};
    for (size_t i = 0; i < order.size(); i++)
    {
        const Placed pl = order[i];
        IdxLayoutEntry e;
        if (pl.entry == SIZE_MAX)
        {
            e = one[0].entries.at(0);
            // The root sits at place 0, so its children start at 1.
            e.first_child = (uint32_t)order.size();
            e.child_count = 0;
            for (size_t p = 0; p < one.size(); p++)
            {
                const IdxLayoutEntry &root = one[p].entries.at(0);
                for (uint32_t c = 0; c < root.child_count; c++)
                    order.push_back({p, root.first_child + c});
                e.child_count += root.child_count;
            }
        }
        else
        {
            e = one[pl.pack].entries.at(pl.entry);
            e.name_idx += name_base[pl.pack];
            if (e.attributes == 1)
            {
                uint32_t first = e.first_child;
                // Children are appended all at once, so they take consecutive places starting at
                // the current end. Because entries are pushed in the same order, each place equals
                // its entry index.
                e.first_child = (uint32_t)order.size();
                for (uint32_t c = 0; c < e.child_count; c++)
                    order.push_back({pl.pack, first + c});
            }
        }
        e.pack_idx = pl.entry == SIZE_MAX ? 0 : (uint32_t)pl.pack;
        idx.entries.push_back(e);
    }
    return idx;
}

std::string build_pack_index(const std::vector<IdxPackSource> &packs)
{
    return build_idx(pack_index_layout(packs));
}

} // namespace test
