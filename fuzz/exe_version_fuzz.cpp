// Reads the version resource of an arbitrary image.
#include <cstdint>
#include <vector>

#include "FixedMemoryStream.h"
#include "UtilsExeVersion.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    // The bytes are copied into a vector so that the stream gets a writable buffer of exactly the
    // input's size.
    std::vector<uint8_t> copy(data, data + size);
    FixedMemoryStream stream(copy.data(), copy.size());
    // Storing into a volatile keeps the call and its result from being dropped by the optimizer.
    volatile float version = Utils::GetExeVersion(&stream);
    (void)version;
    return 0;
}
