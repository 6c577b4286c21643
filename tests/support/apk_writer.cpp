/*
 * Builds, parses and checks a little-endian packed archive format for tests. ApkTree collects
 * files, directories and sub-archives, and layout() flattens them into an ApkLayout whose table
 * entries follow breadth-first order. write_apk first plans every offset into an ApkImageInfo,
 * then streams all chunks through an Out writer to a ByteSink and checks the byte count against
 * that plan. read_apk walks an image with an In reader and accepts only the exact layout write_apk
 * produces, rebuilding the ApkLayout and the same offset record. Helpers compress with zlib and
 * read or patch integers inside a built image.
 */
#include "apk_writer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

#include "UtilsCrypto.h"

namespace test
{

namespace
{

// Rounds up to the next multiple, so alignment must be nonzero: align_up(248, 16) is 256, and
// align_up(256, 16) stays 256.
uint64_t align_up(uint64_t pos, uint64_t alignment)
{
    uint64_t r = pos % alignment;
    return r ? pos + (alignment - r) : pos;
}

// Builds small pieces in memory; member data goes straight to the sink.
class Out
{
public:
    // Keeps a reference to the sink, so the sink must outlive this writer.
    explicit Out(const ByteSink &s) : sink(s) {}

    // Counts every byte handed to bytes(), so positions are relative to where this writer began,
    // not to any file.
    uint64_t pos() const { return position; }

    void bytes(const void *data, size_t size)
    {
        // Empty writes skip the sink call, so a zero-length pad costs nothing.
        if (size)
            sink(data, size);
        position += size;
    }
    void str(const std::string &s) { bytes(s.data(), s.size()); }
    // Writes exactly eight bytes, so s must hold at least eight characters; tags such as "GENEEOF
    // " carry a trailing space for this.
    void sig(const char *s) { bytes(s, 8); }
    // Low byte first: 0x10000 goes out as 00 00 01 00.
    void u32(uint32_t v)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; i++)
            b[i] = (uint8_t)(v >> (8 * i));
        bytes(b, 4);
    }
    void u64(uint64_t v)
    {
        uint8_t b[8];
        for (int i = 0; i < 8; i++)
            b[i] = (uint8_t)(v >> (8 * i));
        bytes(b, 8);
    }
    void pad(uint64_t alignment)
    {
        // The largest alignment used here is 2048, so one shared block of zeros covers any gap.
        static const char zeros[2048] = {};
        uint64_t n = align_up(position, alignment) - position;
        bytes(zeros, (size_t)n);
    }

private:
    const ByteSink &sink;
    uint64_t position = 0;
};

// Size of a names table (GENESTRT + GENEEOF) written at an aligned position.
uint64_t names_table_size(const std::vector<std::string> &list)
{
    // The 32-byte header plus 4 bytes per offset rounded to 16, then the pool with one terminator
    // per name rounded to 16, then the 16-byte GENEEOF chunk; for {a, bc} that is 48 + 16 + 16 =
    // 80.
    uint64_t n = align_up(32 + 4 * (uint64_t)list.size(), 16);
    uint64_t pool = 0;
    for (const std::string &s : list)
        pool += s.size() + 1;
    return n + align_up(pool, 16) + 16;
}

void write_table(Out &out, const std::vector<std::string> &list)
{
    // Positions here are absolute while Out pads by its own count, so the two agree only when the
    // table starts on a multiple of 16.
    uint64_t start = out.pos();
    uint64_t offsets_end = align_up(start + 32 + 4 * (uint64_t)list.size(), 16);
    uint64_t pool = 0;
    for (const std::string &s : list)
        pool += s.size() + 1;
    uint64_t eof_pos = align_up(offsets_end + pool, 16);

    out.sig("GENESTRT");
    // Size fields count from the end of the 16-byte tag-and-size prefix; for a table at 0 holding
    // {a, bc}, offsets_end is 48 and eof_pos 64, so both size fields hold 48 and the strings
    // offset 32.
    out.u32((uint32_t)(eof_pos - start - 16));
    out.u32(0);
    out.u32((uint32_t)list.size());
    out.u32(16);
    out.u32((uint32_t)(offsets_end - start - 16));
    out.u32((uint32_t)(eof_pos - start - 16));
    uint32_t off = 0;
    for (const std::string &s : list)
    {
        // Offsets are relative to the pool and the names follow back to back with one NUL each;
        // read_table rejects any other order.
        out.u32(off);
        off += (uint32_t)s.size() + 1;
    }
    out.pad(16);
    for (const std::string &s : list)
    {
        out.str(s);
        out.bytes("", 1);
    }
    out.pad(16);
    out.sig("GENEEOF ");
    // Completes the 16-byte GENEEOF chunk after its 8-byte tag.
    out.pad(16);
}

// The stored layout of one sub-archive starting at an aligned position.
struct SubPlan
{
    // Position of the sub-archive's ENDILTLE chunk.
    uint64_t start = 0;
    // Position of its names table, after the 64-byte header and the 32-byte member records.
    uint64_t strt = 0;
    std::vector<uint64_t> data;     // absolute
    uint64_t end = 0;               // after the final padding
};

SubPlan plan_sub(const ApkLayoutSub &sub, uint64_t start)
{
    SubPlan p;
    p.start = start;
    // For two members starting at 2048: 2048 + 64 + 64 = 2176, already aligned.
    p.strt = align_up(start + 64 + 32 * (uint64_t)sub.members.size(), 16);
    uint64_t pos = p.strt + names_table_size(sub.names);
    for (const ApkLayoutSubMember &m : sub.members)
    {
        p.data.push_back(pos);
        // Each piece is padded to 16, matching the pad calls in write_sub.
        pos = align_up(pos + m.data.size(), 16);
    }
    p.end = pos;
    return p;
}

void write_sub(Out &out, const ApkLayoutSub &sub, const SubPlan &p)
{
    uint64_t s = out.pos();
    out.sig("ENDILTLE");
    out.u64(0);
    out.sig("PACKFSHD");
    // Counts from the end of PACKFSHD's 16-byte prefix at s + 32 up to the names table.
    out.u32((uint32_t)(p.strt - s - 32));
    out.u32(0);
    out.u32(0x10000);
    out.u32(32);
    out.u32((uint32_t)sub.members.size());
    out.u32(32);
    // The data_area field, measured from s + 16 to the end of the names table; with no members the
    // table end is computed directly and gives the same value.
    uint64_t first = sub.members.empty() ? p.strt + names_table_size(sub.names) : p.data[0];
    out.u64((uint32_t)(first - s - 16));
    out.u64(0);
    for (size_t i = 0; i < sub.members.size(); i++)
    {
        const ApkLayoutSubMember &m = sub.members[i];
        out.u32(m.name_idx);
        out.u32(m.flags);
        // Member offsets are relative to the sub-archive start, so its bytes do not depend on
        // where it sits in the outer image.
        out.u64(p.data[i] - s);
        out.u64(m.size);
        // A compressed member records its deflated length here and its full size above; zero marks
        // plain storage.
        out.u64(m.compressed ? m.data.size() : 0);
    }
    out.pad(16);
    write_table(out, sub.names);
    for (const ApkLayoutSubMember &m : sub.members)
    {
        out.str(m.data);
        out.pad(16);
    }
}

void md5_of(const ApkLayoutSub &sub, uint8_t digest[16]);

} // namespace

void write_apk(const ApkLayout &layout, const ByteSink &sink, ApkImageInfo *info)
{
    // Positions first, so that every record can be written in one pass.
    ApkImageInfo plan;
    // ENDILTLE and PACKHEDR fill the first 64 bytes and the TOC header 32 more, so records start
    // at 96, 40 bytes each.
    plan.toc_pos = 64;
    for (size_t i = 0; i < layout.entries.size(); i++)
        plan.toc_records.push_back(96 + 40 * (uint64_t)i);
    // With two entries and one sub-archive: FSLS at 176, its record at 208, names table at
    // align_up(248, 16) = 256.
    plan.fsls_pos = align_up(96 + 40 * (uint64_t)layout.entries.size(), 16);
    for (size_t i = 0; i < layout.subs.size(); i++)
        plan.fsls_records.push_back(plan.fsls_pos + 32 + 40 * (uint64_t)i);
    plan.strt_pos = align_up(plan.fsls_pos + 32 + 40 * (uint64_t)layout.subs.size(), 16);

    uint64_t pos = plan.strt_pos + names_table_size(layout.names);
    uint64_t data_start = 0;
    for (const ApkLayoutEntry &e : layout.entries)
    {
        // Directory entries own no data and get offset 0.
        if (e.attributes == 1)
        {
            plan.member_data.push_back(0);
            continue;
        }
        // File data starts on 512-byte boundaries; data_start keeps the first one for PACKHEDR and
        // stays 0 when there are no files.
        pos = align_up(pos, 512);
        if (!data_start)
            data_start = pos;
        plan.member_data.push_back(pos);
        pos += e.data.size();
    }
    std::vector<SubPlan> subs;
    for (const ApkLayoutSub &s : layout.subs)
    {
        // Sub-archives start on 2048-byte boundaries, which md5_of relies on.
        pos = align_up(pos, 2048);
        SubPlan p = plan_sub(s, pos);
        subs.push_back(p);
        plan.sub_start.push_back(p.start);
        plan.sub_length.push_back(p.end - p.start);
        plan.sub_strt_pos.push_back(p.strt);
        std::vector<uint64_t> recs;
        for (size_t i = 0; i < s.members.size(); i++)
            recs.push_back(p.start + 64 + 32 * (uint64_t)i);
        plan.sub_records.push_back(recs);
        plan.sub_data.push_back(p.data);
        pos = p.end;
    }
    // The end of the last data is the whole image size; nothing is padded after it.
    plan.total_size = pos;

    Out out(sink);
    out.sig("ENDILTLE");
    out.u64(0);

    out.sig("PACKHEDR");
    out.u32(32);
    out.u32(0);
    out.u32(0x10000);
    out.u32(layout.header_tag);
    out.u32((uint32_t)data_start);
    out.u32(1);
    out.bytes(layout.header_ident, 16);

    out.sig("PACKTOC ");
    // Size from the end of the TOC prefix at 80 to the FSLS chunk.
    out.u32((uint32_t)(plan.fsls_pos - 64 - 16));
    out.u32(0);
    out.u32(40);
    out.u32((uint32_t)layout.entries.size());
    out.u32(16);
    out.u32(0);
    for (size_t i = 0; i < layout.entries.size(); i++)
    {
        const ApkLayoutEntry &e = layout.entries[i];
        out.u32(e.attributes);
        out.u32(e.name_idx);
        out.u32(e.pack_idx);
        out.u32(0);
        // Directory records use the data fields for their child range in the breadth-first table
        // and zero the rest.
        if (e.attributes == 1)
        {
            out.u32(e.first_child);
            out.u32(e.child_count);
            out.u64(0);
            out.u64(0);
        }
        else
        {
            out.u64(plan.member_data[i]);
            out.u64(e.size);
            // Only 0x200 gets a stored length; for other file records read_apk takes the size
            // field as the stored length.
            out.u64(e.attributes == 0x200 ? e.data.size() : 0);
        }
    }
    out.pad(16);

    out.sig("PACKFSLS");
    out.u32((uint32_t)(plan.strt_pos - plan.fsls_pos - 16));
    out.u32(0);
    out.u32((uint32_t)layout.subs.size());
    out.u32(40);
    out.u32(16);
    out.u32(0);
    for (size_t i = 0; i < layout.subs.size(); i++)
    {
        out.u32(layout.subs[i].name_idx);
        out.u32(layout.subs[i].pack_idx);
        out.u64(plan.sub_start[i]);
        out.u64(plan.sub_length[i]);
        uint8_t digest[16];
        // Hashes the sub-archive from its ENDILTLE to its final padding by laying it out a second
        // time.
        md5_of(layout.subs[i], digest);
        out.bytes(digest, 16);
    }
    out.pad(16);
    write_table(out, layout.names);

    for (const ApkLayoutEntry &e : layout.entries)
    {
        if (e.attributes == 1)
            continue;
        // These pads must mirror the planning loop exactly, or the final check throws.
        out.pad(512);
        out.str(e.data);
    }
    for (size_t i = 0; i < layout.subs.size(); i++)
    {
        out.pad(2048);
        write_sub(out, layout.subs[i], subs[i]);
    }
    // Bytes have already gone to the sink when this throws, and info is left untouched.
    if (out.pos() != plan.total_size)
        throw std::logic_error("archive layout and written bytes disagree");

    if (info)
        *info = plan;
}

std::string build_apk(const ApkLayout &layout, ApkImageInfo *info)
{
    std::string image;
    // The lambda captures image by reference and runs only inside write_apk, before image is
    // returned.
    write_apk(layout, [&](const void *data, size_t size) { image.append((const char *)data, size); }, info);
    return image;
}

std::string names_table(const std::vector<std::string> &list, uint64_t position)
{
    std::string bytes;
    ByteSink sink = [&](const void *data, size_t size) { bytes.append((const char *)data, size); };
    Out out(sink);
    // Padding counts from the file start; the table lies at a multiple of 16.
    if (position % 16)
        throw std::logic_error("names tables lie at multiples of 16");
    write_table(out, list);
    return bytes;
}

std::string zlib_compress(const std::string &data, int level)
{
    // compressBound gives the worst-case size; compress2 then lowers cap to the real length, to
    // which the string is cut.
    uLongf cap = compressBound((uLong)data.size());
    std::string out(cap, '\0');
    if (compress2((Bytef *)&out[0], &cap, (const Bytef *)data.data(), (uLong)data.size(), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(cap);
    return out;
}

void put32(std::string &image, uint64_t pos, uint32_t value)
{
    // Little-endian; at() throws std::out_of_range when the field runs past the image, so only
    // existing bytes can be patched.
    for (int i = 0; i < 4; i++)
        image.at(pos + i) = (char)(value >> (8 * i));
}

void put64(std::string &image, uint64_t pos, uint64_t value)
{
    for (int i = 0; i < 8; i++)
        image.at(pos + i) = (char)(value >> (8 * i));
}

uint32_t get32(const std::string &image, uint64_t pos)
{
    uint32_t v = 0;
    // The uint8_t cast keeps a negative char from sign-extending into higher bits.
    for (int i = 0; i < 4; i++)
        v |= (uint32_t)(uint8_t)image.at(pos + i) << (8 * i);
    return v;
}

uint64_t get64(const std::string &image, uint64_t pos)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v |= (uint64_t)(uint8_t)image.at(pos + i) << (8 * i);
    return v;
}

namespace
{

void md5_of(const ApkLayoutSub &sub, uint8_t digest[16])
{
    std::string bytes;
    ByteSink sink = [&](const void *data, size_t size) { bytes.append((const char *)data, size); };
    Out out(sink);
    // The sub-archive's own padding counts from its start, which is a
    // multiple of 2048, so laying it out from 0 gives the same bytes.
    write_sub(out, sub, plan_sub(sub, 0));
    // read_apk hashes the image range with the same call, so the two digests match for a canonical
    // image.
    Utils::Md5(bytes.data(), (uint32_t)bytes.size(), digest);
}

} // namespace

// ---- ApkTree ----------------------------------------------------------------

struct ApkTree::Node
{
    std::string name;
    // Defaults to a directory, so nodes made by child_dir need no further setup.
    bool is_dir = true;
    std::string content;
    bool compressed = false;
    uint32_t pack_idx = 0;
    std::vector<std::unique_ptr<Node>> children;

    // Matches only directories, so a file of the same name leads to a separate directory child; a
    // missing directory is appended.
    Node *child_dir(const std::string &n)
    {
        for (auto &c : children)
            if (c->is_dir && c->name == n)
                return c.get();
        children.emplace_back(new Node);
        children.back()->name = n;
        return children.back().get();
    }
};

ApkTree::ApkTree() : root(new Node) {}
ApkTree::~ApkTree() {}
ApkTree::ApkTree(ApkTree &&other) noexcept = default;

void ApkTree::set_root_name(const std::string &name)
{
    root->name = name;
}

static std::vector<std::string> split_path(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        // Splits on every slash without merging: "a/b/c.txt" gives {a, b, c.txt}, "/abs" gives an
        // empty first part, and a string without slashes gives itself.
        size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

void ApkTree::add_file(const std::string &path, const std::string &content, bool compressed, uint32_t pack_idx)
{
    std::vector<std::string> parts = split_path(path);
    Node *dir = root.get();
    // Every part but the last is a directory, created when missing; the last always becomes a new
    // file, even if that name exists there.
    for (size_t i = 0; i + 1 < parts.size(); i++)
        dir = dir->child_dir(parts[i]);
    dir->children.emplace_back(new Node);
    Node *f = dir->children.back().get();
    f->name = parts.back();
    f->is_dir = false;
    f->content = content;
    f->compressed = compressed;
    f->pack_idx = pack_idx;
}

void ApkTree::add_dir(const std::string &path)
{
    Node *dir = root.get();
    // Every part, the last included, becomes a directory.
    for (const std::string &p : split_path(path))
        dir = dir->child_dir(p);
}

ApkLayoutSub &ApkTree::sub(const std::string &name)
{
    // Linear lookup keeps sub-archives in order of first use.
    for (auto &s : subs)
        if (s.first == name)
            return s.second;
    subs.emplace_back(name, ApkLayoutSub());
    return subs.back().second;
}

void ApkTree::add_sub(const std::string &name, uint32_t pack_idx)
{
    // Creates the sub-archive when unknown, so this may come before or after its files.
    sub(name).pack_idx = pack_idx;
}

void ApkTree::add_sub_file(const std::string &name, const std::string &path, const std::string &content,
                           bool compressed)
{
    ApkLayoutSub &s = sub(name);
    ApkLayoutSubMember m;
    // Each call appends a name, so a repeated path gets a second name index.
    m.name_idx = (uint32_t)s.names.size();
    s.names.push_back(path);
    m.size = content.size();
    m.compressed = compressed;
    // size keeps the plain length while data holds the stored bytes.
    m.data = compressed ? zlib_compress(content) : content;
    s.members.push_back(m);
}

ApkLayout ApkTree::layout() const
{
    ApkLayout l;
    // Breadth-first: a directory's children get consecutive table places.
    std::vector<const Node *> order{root.get()};
    // Appending while indexing visits nodes level by level, so each directory's children sit next
    // to each other.
    for (size_t i = 0; i < order.size(); i++)
        for (const auto &c : order[i]->children)
            order.push_back(c.get());

    // Index 0 is the root, so children begin at 1; in sample_tree the root's three children take 1
    // to 3, script's files take 4 and 5, and the empty directory gets first_child 6 with count 0.
    size_t next_child = 1;
    for (const Node *n : order)
    {
        ApkLayoutEntry e;
        // Names are not shared, so each entry's name_idx equals its own index.
        e.name_idx = (uint32_t)l.names.size();
        l.names.push_back(n->name);
        e.pack_idx = n->pack_idx;
        if (n->is_dir)
        {
            e.attributes = 1;
            e.first_child = (uint32_t)next_child;
            e.child_count = (uint32_t)n->children.size();
            next_child += n->children.size();
        }
        else
        {
            e.attributes = n->compressed ? 0x200 : 0;
            e.size = n->content.size();
            // Compressed files are stored deflated under 0x200 while size stays the plain length.
            e.data = n->compressed ? zlib_compress(n->content) : n->content;
        }
        l.entries.push_back(e);
    }
    for (const auto &s : subs)
    {
        // Sub-archive names follow all entry names in the main table.
        ApkLayoutSub copy = s.second;
        copy.name_idx = (uint32_t)l.names.size();
        l.names.push_back(s.first);
        l.subs.push_back(copy);
    }
    return l;
}

namespace
{

// Reads little-endian fields of an image, remembering the first failure.
class In
{
public:
    // Holds a reference, so the image must outlive the reader.
    explicit In(const std::string &i) : image(i) {}

    bool ok() const { return why.empty(); }
    const std::string &error() const { return why; }
    void fail(const std::string &what)
    {
        // Only the first failure is kept, so later checks on zeros from failed reads don't replace
        // the real cause.
        if (why.empty())
            why = what;
    }
    bool has(uint64_t pos, uint64_t n)
    {
        // Written as n <= size - pos so that a large pos + n cannot wrap around.
        if (pos <= image.size() && n <= image.size() - pos)
            return true;
        fail("a read past the end of the image");
        return false;
    }
    uint32_t u32(uint64_t pos) { return has(pos, 4) ? get32(image, pos) : 0; }
    uint64_t u64(uint64_t pos) { return has(pos, 8) ? get64(image, pos) : 0; }
    // Failed reads return 0 or an empty string, letting callers continue and check ok() once.
    std::string bytes(uint64_t pos, uint64_t n) { return has(pos, n) ? image.substr(pos, n) : std::string(); }
    void expect(bool cond, const std::string &what)
    {
        if (!cond)
            fail(what);
    }
    void expect_sig(uint64_t pos, const char *sig) { expect(bytes(pos, 8) == std::string(sig, 8), std::string(sig) + " missing"); }
    void expect_zero(uint64_t from, uint64_t to, const std::string &what)
    {
        if (has(from, to >= from ? to - from : 0))
            expect(image.find_first_not_of('\0', from) >= to, what + ": padding is not zero");
    }

    // Public so read_table can search for name terminators directly.
    const std::string &image;

private:
    std::string why;
};

// Reads a names table at pos; returns the position after its GENEEOF chunk.
uint64_t read_table(In &in, uint64_t pos, std::vector<std::string> &list, const std::string &what)
{
    in.expect_sig(pos, "GENESTRT");
    uint32_t count = in.u32(pos + 16);
    uint64_t offsets_end = align_up(pos + 32 + 4 * (uint64_t)count, 16);
    in.expect(in.u32(pos + 20) == 16, what + ": offsets_offset");
    in.expect(in.u32(pos + 24) == offsets_end - pos - 16, what + ": strings_offset");
    in.expect_zero(pos + 32 + 4 * (uint64_t)count, offsets_end, what + " offsets");
    // On a bad header nothing is read into list and 0 is returned.
    if (!in.ok())
        return 0;
    list.clear();
    std::string pool;
    for (uint32_t i = 0; i < count; i++)
    {
        // Offsets are relative to the pool; each name runs to the next NUL anywhere in the image.
        uint64_t at = offsets_end + in.u32(pos + 32 + 4 * (uint64_t)i);
        size_t nul = in.has(at, 1) ? in.image.find('\0', at) : std::string::npos;
        if (nul == std::string::npos)
        {
            in.fail(what + ": a name without its end");
            return 0;
        }
        list.push_back(in.image.substr(at, nul - at));
        pool += list.back();
        pool += '\0';
    }
    // Rebuilding the pool from the names requires offsets in order without gaps, as write_table
    // writes them: 0 and 2 for {a, bc}.
    in.expect(in.bytes(offsets_end, pool.size()) == pool, what + ": the pool is not the names in order");
    uint64_t eof = align_up(offsets_end + pool.size(), 16);
    in.expect_zero(offsets_end + pool.size(), eof, what + " pool");
    // Both size fields must equal the distance from the end of the tag prefix to GENEEOF.
    in.expect(in.u32(pos + 8) == eof - pos - 16 && in.u32(pos + 28) == eof - pos - 16, what + ": table size");
    in.expect_sig(eof, "GENEEOF ");
    in.expect_zero(eof + 8, eof + 16, what + " GENEEOF");
    return eof + 16;
}

} // namespace

bool read_apk(const std::string &image, ApkLayout *layout, std::string *why, ApkImageInfo *info)
{
    In in(image);
    ApkLayout out;
    ApkImageInfo where;

    in.expect_sig(0, "ENDILTLE");
    in.expect_zero(8, 16, "ENDILTLE");
    in.expect_sig(16, "PACKHEDR");
    // Fixed PACKHEDR fields must match write_apk exactly; only header_tag, data_start and the
    // ident vary.
    in.expect(in.u32(24) == 32 && in.u32(28) == 0 && in.u32(32) == 0x10000 && in.u32(44) == 1, "PACKHEDR fields");
    out.header_tag = in.u32(36);
    uint32_t data_start = in.u32(40);
    std::string ident = in.bytes(48, 16);
    if (ident.size() == 16)
        memcpy(out.header_ident, ident.data(), 16);

    in.expect_sig(64, "PACKTOC ");
    uint32_t count = in.u32(84);
    in.expect(in.u32(80) == 40 && in.u32(88) == 16, "PACKTOC fields");
    where.toc_pos = 64;
    where.fsls_pos = align_up(96 + 40 * (uint64_t)count, 16);
    in.expect(64 + 16 + (uint64_t)in.u32(72) == where.fsls_pos, "PACKTOC size");
    in.expect_zero(96 + 40 * (uint64_t)count, where.fsls_pos, "PACKTOC");
    // Stops early, since every later position derives from this count.
    if (!in.ok())
    {
        *why = in.error();
        return false;
    }

    in.expect_sig(where.fsls_pos, "PACKFSLS");
    uint32_t subs = in.u32(where.fsls_pos + 16);
    in.expect(in.u32(where.fsls_pos + 20) == 40 && in.u32(where.fsls_pos + 24) == 16, "PACKFSLS fields");
    where.strt_pos = align_up(where.fsls_pos + 32 + 40 * (uint64_t)subs, 16);
    in.expect(where.fsls_pos + 16 + in.u32(where.fsls_pos + 8) == where.strt_pos, "PACKFSLS size");
    // From here pos tracks where write_apk would place the next piece of data.
    uint64_t pos = read_table(in, where.strt_pos, out.names, "main names");

    uint64_t first_data = 0;
    // Loops stop at the first failure; why is set once after all of them.
    for (uint32_t i = 0; i < count && in.ok(); i++)
    {
        uint64_t r = 96 + 40 * (uint64_t)i;
        where.toc_records.push_back(r);
        ApkLayoutEntry e;
        e.attributes = in.u32(r);
        e.name_idx = in.u32(r + 4);
        e.pack_idx = in.u32(r + 8);
        in.expect(e.name_idx < out.names.size(), "TOC name index");
        if (e.attributes == 1)
        {
            e.first_child = in.u32(r + 16);
            e.child_count = in.u32(r + 20);
            in.expect(in.u64(r + 24) == 0 && in.u64(r + 32) == 0, "directory record not zero");
            where.member_data.push_back(0);
        }
        else
        {
            uint64_t at = in.u64(r + 16);
            e.size = in.u64(r + 24);
            // Records without 0x200 are taken as stored at their full size.
            uint64_t stored = e.attributes == 0x200 ? in.u64(r + 32) : e.size;
            pos = align_up(pos, 512);
            // Data must sit at the next 512-byte boundary after the previous piece, exactly as
            // write_apk plans it.
            in.expect(at == pos, "member " + std::to_string(i) + " is not where the layout puts it");
            if (!first_data)
                first_data = pos;
            e.data = in.bytes(at, stored);
            where.member_data.push_back(at);
            pos = at + stored;
        }
        out.entries.push_back(e);
    }
    // With no files both are 0.
    in.expect(data_start == first_data, "data_start");

    for (uint32_t i = 0; i < subs && in.ok(); i++)
    {
        uint64_t r = where.fsls_pos + 32 + 40 * (uint64_t)i;
        where.fsls_records.push_back(r);
        ApkLayoutSub sub;
        sub.name_idx = in.u32(r);
        sub.pack_idx = in.u32(r + 4);
        in.expect(sub.name_idx < out.names.size(), "FSLS name index");
        uint64_t s = in.u64(r + 8);
        uint64_t length = in.u64(r + 16);
        pos = align_up(pos, 2048);
        in.expect(s == pos, "sub-archive " + std::to_string(i) + " is not where the layout puts it");
        uint8_t digest[16];
        // The digest is checked only when the claimed range lies in the image; otherwise has()
        // records the failure.
        if (in.has(s, length))
        {
            Utils::Md5(image.data() + s, (uint32_t)length, digest);
            in.expect(in.bytes(r + 24, 16) == std::string((const char *)digest, 16), "sub-archive digest");
        }

        in.expect_sig(s, "ENDILTLE");
        in.expect_sig(s + 16, "PACKFSHD");
        uint32_t members = in.u32(s + 40);
        in.expect(in.u32(s + 32) == 0x10000 && in.u32(s + 36) == 32 && in.u32(s + 44) == 32, "PACKFSHD fields");
        uint64_t strt = align_up(s + 64 + 32 * (uint64_t)members, 16);
        // PACKFSHD size must reach exactly to the names table after the member records.
        in.expect(s + 32 + in.u32(s + 24) == strt, "PACKFSHD size");
        where.sub_start.push_back(s);
        where.sub_strt_pos.push_back(strt);
        uint64_t at = read_table(in, strt, sub.names, "sub-archive names");
        in.expect(in.u64(s + 48) == at - s - 16, "data_area");
        std::vector<uint64_t> recs, data;
        for (uint32_t k = 0; k < members && in.ok(); k++)
        {
            uint64_t m = s + 64 + 32 * (uint64_t)k;
            recs.push_back(m);
            ApkLayoutSubMember member;
            member.name_idx = in.u32(m);
            member.flags = in.u32(m + 4);
            in.expect(member.name_idx < sub.names.size(), "FSHD name index");
            // Offsets count from s, and each member must follow the previous one at a 16-byte
            // boundary.
            in.expect(s + in.u64(m + 8) == at, "sub-archive member " + std::to_string(k) + " is misplaced");
            member.size = in.u64(m + 16);
            uint64_t csize = in.u64(m + 24);
            // A zero compressed size means the member is stored plain.
            member.compressed = csize != 0;
            uint64_t stored = csize ? csize : member.size;
            member.data = in.bytes(at, stored);
            data.push_back(at);
            at = align_up(at + stored, 16);
            sub.members.push_back(member);
        }
        where.sub_records.push_back(recs);
        where.sub_data.push_back(data);
        // The FSLS length must reach exactly to the end of the last member's padding.
        in.expect(length == at - s, "sub-archive length");
        where.sub_length.push_back(length);
        pos = at;
        out.subs.push_back(sub);
    }
    // Any byte beyond the planned end is rejected.
    in.expect(pos == image.size(), "bytes after the end of the layout");
    where.total_size = pos;

    if (!in.ok())
    {
        *why = in.error();
        return false;
    }
    *layout = out;
    if (info)
        *info = where;
    return true;
}

ApkTree sample_tree()
{
    ApkTree t;
    // Covers a plain file, a compressed file, an empty directory, a file with pack_idx 1, and a
    // sub-archive with a compressed and a plain member whose pack_idx is set after its files.
    t.add_file("script/a.asb", "asb bytes");
    t.add_file("script/b.gop", std::string(3000, 'g'), true);
    t.add_dir("empty");
    t.add_file("top.txt", "top", false, 1);
    t.add_sub_file("sub.apk", "path/x.lua", "print(1)", true);
    t.add_sub_file("sub.apk", "y.txt", "why");
    t.add_sub("sub.apk", 7);
    return t;
}

bool write_sample_archives(const std::string &folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("full.apk", build_apk(sample_tree().layout()));

    ApkTree plain;
    plain.set_root_name("root");
    plain.add_file("a/b/c.txt", "c");
    // A second c.txt, in another directory.
    plain.add_file("d/c.txt", "repeated name");
    out.emplace_back("plain.apk", build_apk(plain.layout()));

    ApkTree subs_only;
    subs_only.add_sub_file("s1", "a.txt", "1");
    subs_only.add_sub_file("s2", "b/c.txt", std::string(100, 'z'), true);
    // A sub-archive with no members, whose data_area points at the end of its names table.
    subs_only.add_sub("empty_sub");
    out.emplace_back("subs.apk", build_apk(subs_only.layout()));

    // Member and sub-archive names that would leave the output folder.
    ApkTree hostile;
    hostile.add_file("ok.txt", "ok");
    hostile.add_sub_file("..", "x.txt", "up");
    hostile.add_sub_file("/abs", "y.txt", "abs");
    ApkLayout layout = hostile.layout();
    // Renaming in the finished layout changes only the names table, leaving entries and their
    // order as layout() made them.
    for (std::string &name : layout.names)
    {
        if (name == "ok.txt")
            name = "..\\escape.txt";
    }
    out.emplace_back("hostile.apk", build_apk(layout));

    bool ok = true;
    for (const auto &a : out)
    {
        std::string path = folder + "/" + a.first;
        FILE *f = std::fopen(path.c_str(), "wb");
        // ok comes last so later archives are still written after a failure, and fclose runs only
        // when fopen succeeded.
        ok = f && std::fwrite(a.second.data(), 1, a.second.size(), f) == a.second.size() && ok;
        ok = f && std::fclose(f) == 0 && ok;
    }
    return ok;
}

} // namespace test
