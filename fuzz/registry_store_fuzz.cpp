// Reads an arbitrary registry store file; what reads must write back to
// the same bytes and read again to the same values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FixedMemoryStream.h"
#include "UtilsRegistry.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    std::vector<uint8_t> copy(data, data + size);
    FixedMemoryStream in(copy.data(), copy.size());
    std::vector<Utils::RegistryValue> values;
    if (!Utils::ReadRegistryStore(&in, values))
        return 0;

    // The values take exactly the bytes they were read from.
    std::vector<uint8_t> written(size);
    FixedMemoryStream out(written.data(), written.size());
    if (!Utils::WriteRegistryStore(&out, values) || out.Tell() != size || written != copy)
        abort();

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
