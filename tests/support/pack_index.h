// Lays out a pack index for tests and benchmarks from the layouts of the
// archives it describes, as write_apk placed them, so that an index always
// matches the test-built archives beside it.
//
// The index holds one pack header per archive (in the given order, which is
// the pack number), one entry tree over all packs (the root's children are
// the root children of every pack in pack order; each entry tagged with its
// pack number), the sub-archives of every pack with their positions, lengths
// and digests, and one name list (every pack's names in pack order).
#ifndef PACK_INDEX_H
#define PACK_INDEX_H

#include <string>
#include <vector>

#include "apk_writer.h"

namespace test
{

struct IdxPackSource
{
    const ApkLayout *layout;
    const ApkImageInfo *info;       // where write_apk put that archive's data
};

std::string build_pack_index(const std::vector<IdxPackSource> &packs);

} // namespace test

#endif
