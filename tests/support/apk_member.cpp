#include "apk_member.h"

#include <cstdint>

namespace test
{

std::string member_text(const ApkFile &apk, const std::string &path)
{
    uint64_t size = 0;
    uint8_t *got = apk.Extract(path, &size);
    if (!got)
        return "<missing " + path + ">";
    std::string s((const char *)got, (size_t)size);
    delete[] got;
    return s;
}

} // namespace test
