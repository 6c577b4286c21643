// The pack index of several test-built archives, as the game keeps one index
// over its archives, so that an index always matches the archives beside it.
//
// One pack header per archive (in the given order, which is the pack
// number), one entry tree over all packs (the root's children are the root
// children of every pack in pack order; each entry tagged with its pack
// number), the sub-archives of every pack with their positions, lengths and
// digests, and one name list (every pack's names in pack order).
#ifndef PACK_INDEX_H
#define PACK_INDEX_H

#include <string>
#include <vector>

#include "apk_writer.h"
#include "idx_writer.h"

namespace test
{

struct IdxPackSource
{
    const ApkLayout *layout;
    const ApkImageInfo *info;       // where write_apk put that archive's data
};

IdxLayout pack_index_layout(const std::vector<IdxPackSource> &packs);
std::string build_pack_index(const std::vector<IdxPackSource> &packs);

} // namespace test

#endif
