// Script images and assembly texts as plain containers, for the tests, the
// benchmark and the fuzz seed programs. Needs no GoogleTest.
#ifndef ASB_IMAGES_H
#define ASB_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

class AsbFile;

namespace test
{

// The image that Save gives; empty when Save fails.
std::vector<uint8_t> saved_image(AsbFile &asb);
// The assembly text that Disassemble gives; "<failed>" when it fails.
std::string disassembly(const AsbFile &asb);
// The assembly text of an image; "<not loaded>" when it does not load.
std::string disassembly(const std::vector<uint8_t> &image);

} // namespace test

#endif
