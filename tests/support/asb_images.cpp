/*
 * Turns AsbFile's Save and Disassemble buffers into owned containers, freeing each with delete[];
 * the image overload loads a fresh AsbFile before disassembling it.
 */
#include "asb_images.h"

#include "AsbFile.h"

namespace test
{

std::vector<uint8_t> saved_image(AsbFile &asb)
{
    uint64_t size = 0;
    uint8_t *buf = asb.Save(&size);
    if (!buf)
        return {};
    std::vector<uint8_t> image(buf, buf + size);
    delete[] buf;
    return image;
}

std::string disassembly(const AsbFile &asb)
{
    size_t size = 0;
    uint8_t *buf = asb.Disassemble(&size);
    if (!buf)
        return "<failed>";
    std::string text((const char *)buf, size);
    delete[] buf;
    return text;
}

std::string disassembly(const std::vector<uint8_t> &image)
{
    AsbFile asb;
    if (!asb.Load(image.data(), image.size()))
        return "<not loaded>";
    return disassembly(asb);
}

} // namespace test
