/*
 * Fills the image with BACKGROUND and writes VERSION at VERSION_AT when it fits.
 */
#include "eboot_image.h"

namespace test
{
namespace eboot
{

std::string image(size_t size)
{
    std::string img(size, (char)BACKGROUND);
    if (size >= VERSION_AT + 8)
        img.replace(VERSION_AT, 8, (const char *)VERSION, 8);
    return img;
}

} // namespace eboot
} // namespace test
