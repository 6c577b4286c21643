/*
 * Draws integers, letters and probabilities from the platform's cryptographic source through one
 * helper that ends the program when it fails. GetRandomString instead builds letter strings from
 * the runtime's rand(), seeded from the clock.
 */
#include "UtilsRandom.h"

#include <cstdlib>

#include "debug.h"
#include "platform.h"

namespace
{

// Fills the buffer from the system's source or ends the program. The source
// needs no opening here, so its one failure is that it delivers no bytes.
void random_bytes(void *buf, size_t size, const char *func)
{
    if (!Platform::CryptoRandom(buf, size))
    {
        DebugPrintf("%s: CryptGenRandom error\n", func);
        exit(-1);
    }
}

// index is expected in 0..25: 0 gives 'A' or 'a', and 25 gives 'Z' or 'z'.
char letter(bool upper, unsigned index)
{
    return (char)((upper ? 'A' : 'a') + index);
}

} // namespace

namespace Utils
{

uint64_t RandomInt(uint64_t min, uint64_t max)
{
    uint64_t r;
    random_bytes(&r, sizeof(r), "uint64_t Utils::RandomInt(uint64_t, uint64_t)");
    if (max <= min)
        return min;
    // The remainder keeps the result below max: min 0 and max 26 give 0 to 25.
    return min + (r % (max - min));
}

std::string RandomString(uint64_t length)
{
    std::string s;
    s.reserve((size_t)length);
    for (uint64_t i = 0; i < length; i++)
    {
        // Only the lowest bit of a value in [0, 65536) decides the letter case.
        bool upper = (RandomInt(0, 0x10000) & 1) != 0;
        s += letter(upper, (unsigned)RandomInt(0, 26));
    }
    return s;
}

float RandomProbability()
{
    uint16_t v;
    random_bytes(&v, sizeof(v), "float Utils::RandomProbability()");
    // Dividing by the largest uint16_t makes 0 give 0.0 and 65535 give exactly 1.0.
    return (float)(v / 65535.0);
}

void GetRandomData(void *buf, size_t size)
{
    random_bytes(buf, size, "void Utils::GetRandomData(void*, size_t)");
}

std::string GetRandomString(uint64_t length)
{
    static bool started = false;
    // Seeds on the first call only; later calls continue the same sequence.
    if (!started)
    {
        srand((unsigned)Platform::CurrentTime());
        started = true;
    }
    std::string s;
    s.reserve((size_t)length);
    for (uint64_t i = 0; i < length; i++)
    {
        bool upper = (rand() & 1) != 0;
        s += letter(upper, (unsigned)(rand() % 26));
    }
    return s;
}

} // namespace Utils
