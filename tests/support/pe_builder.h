// Builds small Windows executable images for the tests and the fuzz seeds:
// DOS and PE headers, one resource section with a version resource.
// Needs no GoogleTest.
#ifndef PE_BUILDER_H
#define PE_BUILDER_H

#include <cstdint>
#include <vector>

namespace test
{

struct PeOptions
{
    bool pe32plus = false;          // the 64-bit optional header
    bool with_version = true;       // a resource section holding a version resource
    bool named_entry_first = false; // a named resource type before the id entries
    uint32_t signature = 0xFEEF04BD;
    uint16_t version[4] = {1, 2, 3, 4};
};

std::vector<uint8_t> build_pe(const PeOptions &options);

// Offsets inside the images build_pe makes, for tests that damage one field.
const uint32_t PE_HEADER = 0x40;          // "PE\0\0"
const uint32_t PE_RESOURCE_FILE = 0x200;  // start of the resource section's data
const uint32_t PE_RESOURCE_RVA = 0x1000;

} // namespace test

#endif
