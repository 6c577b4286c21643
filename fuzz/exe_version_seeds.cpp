// Seeds for exe_version: images with a version resource in each header form.
#include <cstdio>
#include <string>

#include "pe_builder.h"

int main(int argc, char **argv)
{
    // With no folder argument it exits 2, without a usage message.
    if (argc != 2)
        return 2;
    // Each seed gives the output file's name and the three PeOptions flags. The last seed has no
    // version resource, so the reader's not-found path is also seeded.
    struct Seed
    {
        const char *name;
        bool pe32plus, with_version, named_entry_first;
    } seeds[] = {
        {"pe32", false, true, false},
        {"pe32plus", true, true, false},
        {"named_entry", false, true, true},
        {"no_resource", false, false, false},
    };
    for (const Seed &s : seeds)
    {
        test::PeOptions o;
        o.pe32plus = s.pe32plus;
        o.with_version = s.with_version;
        o.named_entry_first = s.named_entry_first;
        std::vector<uint8_t> image = test::build_pe(o);
        // Each image is written as a file named after its seed, inside the folder argv[1].
        std::string path = std::string(argv[1]) + "/" + s.name;
        FILE *f = fopen(path.c_str(), "wb");
        // A failed open, a short write or a failed close exits 1, and the remaining seeds are not
        // written.
        if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0)
            return 1;
    }
    return 0;
}
