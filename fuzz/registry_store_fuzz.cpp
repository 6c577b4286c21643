// Reads an arbitrary registry store file; what reads must write back to
// the same bytes and read again to the same values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MemoryStream.h"
#include "UtilsRegistry.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    MemoryStream in;
    if (!in.Load(data, size))
        return 0;
    std::vector<Utils::RegistryValue> values;
    if (!Utils::ReadRegistryStore(&in, values))
        return 0;

    MemoryStream out;
    if (!Utils::WriteRegistryStore(&out, values))
        abort();
    uint64_t written = 0;
    uint8_t *bytes = out.Save(&written);
    if (written != size || (size > 0 && (!bytes || memcmp(bytes, data, size) != 0)))
        abort();
    delete[] bytes;

    std::vector<Utils::RegistryValue> again;
    if (!Utils::ReadRegistryStore(&out, again) || again.size() != values.size())
        abort();
    for (size_t i = 0; i < values.size(); i++)
    {
        if (again[i].type != values[i].type || again[i].key != values[i].key ||
            again[i].name != values[i].name || again[i].data != values[i].data)
            abort();
    }
    return 0;
}
