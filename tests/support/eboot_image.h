// A stand-in for the ELF image that the executable decoder writes: filler
// bytes with the known game version's bytes at their place.
// Depends on the standard library only.
#ifndef EBOOT_IMAGE_H
#define EBOOT_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace test
{
namespace eboot
{

// Size of the game version's image: its last variable ends here.
const size_t IMAGE_SIZE = 0x6E9EDE;
const size_t VERSION_AT = 0x10070;
const uint8_t VERSION[8] = {0x48, 0x42, 0x8B, 0xE5, 0x6A, 0x03, 0x00, 0x0A};
// The filler byte of the image.
const uint8_t BACKGROUND = 0xCC;

// An image of the size, filled with BACKGROUND, holding the version bytes
// when it is long enough for them.
std::string image(size_t size);

} // namespace eboot
} // namespace test

#endif
