// Random numbers and random letters. RandomInt, RandomString,
// RandomProbability and GetRandomData draw from the system's cryptographic
// random source; when it fails they print why and end the program with exit
// code -1 at once, so a caller never sees a failure. GetRandomString uses the
// runtime's pseudo-random generator, seeded once per run from the clock.
#ifndef UTILS_RANDOM_H
#define UTILS_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Utils
{

// A value in [min, max); min itself when max is not greater than min.
uint64_t RandomInt(uint64_t min, uint64_t max);
// length ASCII letters, each from A-Z or a-z.
std::string RandomString(uint64_t length);
// A value in [0, 1], both ends included.
float RandomProbability();
// Fills the whole buffer with random bytes.
void GetRandomData(void *buf, size_t size);
// length ASCII letters from the runtime's pseudo-random generator.
std::string GetRandomString(uint64_t length);

} // namespace Utils

#endif
