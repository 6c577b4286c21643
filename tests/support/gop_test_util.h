// Small helpers of the parameter-table tests: building metadata columns,
// loading and saving images held in strings, and catching printed messages.
#ifndef GOP_TEST_UTIL_H
#define GOP_TEST_UTIL_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GopFile.h"

namespace test
{

// What the body prints on standard error.
inline std::string capture_errors(const std::function<void()> &body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

inline bool gop_load(GopFile &gop, const std::string &image)
{
    return gop.Load((const uint8_t *)image.data(), image.size());
}

// The saved image, or "" when Save fails.
inline std::string gop_save(GopFile &gop)
{
    uint64_t size = 0;
    uint8_t *buf = gop.Save(&size);
    if (!buf)
        return "";
    std::string out((const char *)buf, (size_t)size);
    delete[] buf;
    return out;
}

// A metadata column of string entries.
inline GopColumn text_column(const std::string &name, const std::vector<std::string> &texts)
{
    GopColumn c;
    c.name = name;
    for (const std::string &t : texts)
    {
        GopRow r;
        r.is_string = true;
        r.str = t;
        c.rows.push_back(r);
    }
    return c;
}

} // namespace test

#endif
