// AES (FIPS-197) in the 32-bit table form: each round is four lookups per
// output word in tables that combine SubBytes, ShiftRows' byte choice and
// MixColumns. The tables are derived at compile time from the field
// arithmetic of GF(2^8) with the polynomial x^8 + x^4 + x^3 + x + 1.
#include "rijndael.h"
#include "bigendian.h"

#include <array>

namespace
{

typedef std::array<uint32_t, 256> Table;

// Multiplication by x (that is, by 2): a shift, and when bit 7 was set the lost x^8 term is
// reduced by XOR with 0x1b, the low byte of the field polynomial, so xtime(0x80) is 0x1b.
constexpr uint8_t xtime(uint8_t x)
{
    return (uint8_t)((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Shift-and-add product: for each set bit of b, from the lowest, the matching power-of-two
// multiple of a is XORed in, so gmul(s, 3) is xtime(s) ^ s; the loop ends after at most eight
// passes.
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b)
    {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t ginv(uint8_t x)
{
    // x^254 is the multiplicative inverse (0 maps to 0).
    uint8_t r = 1;
    uint8_t base = x;
    int e = 254;
    // Square-and-multiply over the bits of 254: the nonzero elements form a group of 255, so x^254
    // times x is 1.
    while (e)
    {
        if (e & 1)
            r = gmul(r, base);
        base = gmul(base, base);
        e >>= 1;
    }
    return x ? r : 0;
}

constexpr uint8_t rotl8(uint8_t x, int n)
{
    return (uint8_t)((x << n) | (x >> (8 - n)));
}

// The inverse, then the affine step: b XOR its left rotations by 1-4 XOR 0x63; because ginv(0) is
// 0, sbox_value(0) is 0x63.
constexpr uint8_t sbox_value(uint8_t x)
{
    uint8_t b = ginv(x);
    return (uint8_t)(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
}

struct Boxes
{
    uint8_t fwd[256];
    uint8_t inv[256];
};

constexpr Boxes make_boxes()
{
    Boxes b{};
    for (int i = 0; i < 256; i++)
    {
        uint8_t s = sbox_value((uint8_t)i);
        b.fwd[i] = s;
        // inv is filled by reading fwd backwards, so every entry gets written because the S-box is
        // a permutation of the 256 byte values.
        b.inv[s] = (uint8_t)i;
    }
    return b;
}

constexpr Boxes BOXES = make_boxes();

constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return ((uint32_t)b0 << 24) | ((uint32_t)b1 << 16) | ((uint32_t)b2 << 8) | (uint32_t)b3;
}

// n must be 1 to 31, because a count of 0 would shift by 32; this is why make_te and make_td skip
// the call when rot is 0.
constexpr uint32_t ror32(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// rot: how far the column word of Te0/Td0 is rotated right, in bytes.
constexpr Table make_te(int rot)
{
    Table t{};
    for (int i = 0; i < 256; i++)
    {
        uint8_t s = BOXES.fwd[i];
        // Row 0's MixColumns column for S-box output s is (2s, s, s, 3s); rot 1 gives (3s, 2s, s,
        // s) for a byte from row 1, and so on for rows 2 and 3.
        uint32_t w = word(gmul(s, 2), s, s, gmul(s, 3));
        t[i] = rot ? ror32(w, 8 * rot) : w;
    }
    return t;
}

constexpr Table make_td(int rot)
{
    Table t{};
    for (int i = 0; i < 256; i++)
    {
        uint8_t s = BOXES.inv[i];
        // The InvMixColumns column (14s, 9s, 13s, 11s) of the inverse S-box value, rotated in the
        // same way for rows 1-3.
        uint32_t w = word(gmul(s, 14), gmul(s, 9), gmul(s, 13), gmul(s, 11));
        t[i] = rot ? ror32(w, 8 * rot) : w;
    }
    return t;
}

constexpr Table make_replicated(bool inverse)
{
    Table t{};
    for (int i = 0; i < 256; i++)
    {
        uint8_t s = inverse ? BOXES.inv[i] : BOXES.fwd[i];
        // The S-box value in all four bytes, so a caller keeps whichever byte lane it needs by
        // masking, as sub_word and the last rounds do.
        t[i] = word(s, s, s, s);
    }
    return t;
}

constexpr Table Te0 = make_te(0), Te1 = make_te(1), Te2 = make_te(2), Te3 = make_te(3);
constexpr Table Td0 = make_td(0), Td1 = make_td(1), Td2 = make_td(2), Td3 = make_td(3);
constexpr Table Te4 = make_replicated(false);
constexpr Table Td4 = make_replicated(true);

// Round constants in the top byte: successive doublings by xtime, wrapping from 0x80 to 0x1B. The
// index reaches 9 only for 128-bit keys, where i goes up to 40.
const uint32_t rcon[10] = {
    0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
    0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000,
};

inline uint32_t sub_word(uint32_t w)
{
    return (Te4[w >> 24] & 0xff000000) ^ (Te4[(w >> 16) & 0xff] & 0x00ff0000) ^
           (Te4[(w >> 8) & 0xff] & 0x0000ff00) ^ (Te4[w & 0xff] & 0x000000ff);
}

} // namespace

// rk must have room for RIJNDAEL_RKLENGTH(keybits) words, which is 4 * (nrounds + 1): 44 for 128
// bits, 52 for 192 and 60 for 256.
int rijndaelSetupEncrypt(uint32_t *rk, const uint8_t *key, int keybits)
{
    if (keybits != 128 && keybits != 192 && keybits != 256)
        return 0;

    const int nk = keybits / 32;
    const int nrounds = nk + 6;
    const int total = 4 * (nrounds + 1);

    for (int i = 0; i < nk; i++)
        rk[i] = load_be32(key + 4 * i);

    for (int i = nk; i < total; i++)
    {
        uint32_t temp = rk[i - 1];
        // Every nk-th word is rotated left one byte, sent through the S-box and XORed with a round
        // constant; for 256-bit keys (nk 8) the word four places later also goes through the
        // S-box.
        if (i % nk == 0)
            temp = sub_word((temp << 8) | (temp >> 24)) ^ rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            temp = sub_word(temp);
        rk[i] = rk[i - nk] ^ temp;
    }
    return nrounds;
}

int rijndaelSetupDecrypt(uint32_t *rk, const uint8_t *key, int keybits)
{
    // Builds the equivalent inverse schedule so that the decryption rounds have the same
    // table-lookup shape as the encryption rounds.
    int nrounds = rijndaelSetupEncrypt(rk, key, keybits);
    if (nrounds == 0)
        return 0;

    // Reverse the order of the round keys.
    for (int i = 0, j = 4 * nrounds; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; k++)
        {
            // Swaps whole four-word round keys from both ends toward the middle; there is an odd
            // number of keys, so the middle one stays where it is.
            uint32_t t = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = t;
        }

    // InvMixColumns on every inner round key: Td0..Td3 include the inverse
    // S-box, so feeding them the S-box of each byte leaves only the mixing.
    for (int i = 4; i < 4 * nrounds; i++)
    {
        // Covers rk[4] through rk[4 * nrounds - 1]; the first and last round keys stay unmixed
        // because they are applied outside the mixing rounds.
        uint32_t w = rk[i];
        rk[i] = Td0[Te4[w >> 24] & 0xff] ^ Td1[Te4[(w >> 16) & 0xff] & 0xff] ^
                Td2[Te4[(w >> 8) & 0xff] & 0xff] ^ Td3[Te4[w & 0xff] & 0xff];
    }
    return nrounds;
}

// Takes rk and nrounds from rijndaelSetupEncrypt. The whole input is loaded into s0-s3 before any
// output is stored, so both blocks may be the same buffer.
void rijndaelEncrypt(const uint32_t *rk, int nrounds, const uint8_t plaintext[16], uint8_t ciphertext[16])
{
    uint32_t s0 = load_be32(plaintext) ^ rk[0];
    uint32_t s1 = load_be32(plaintext + 4) ^ rk[1];
    uint32_t s2 = load_be32(plaintext + 8) ^ rk[2];
    uint32_t s3 = load_be32(plaintext + 12) ^ rk[3];

    for (int r = 1; r < nrounds; r++)
    {
        const uint32_t *k = rk + 4 * r;
        // ShiftRows is done by the choice of source: output column c takes row r from column (c +
        // r) mod 4.
        uint32_t t0 = Te0[s0 >> 24] ^ Te1[(s1 >> 16) & 0xff] ^ Te2[(s2 >> 8) & 0xff] ^ Te3[s3 & 0xff] ^ k[0];
        uint32_t t1 = Te0[s1 >> 24] ^ Te1[(s2 >> 16) & 0xff] ^ Te2[(s3 >> 8) & 0xff] ^ Te3[s0 & 0xff] ^ k[1];
        uint32_t t2 = Te0[s2 >> 24] ^ Te1[(s3 >> 16) & 0xff] ^ Te2[(s0 >> 8) & 0xff] ^ Te3[s1 & 0xff] ^ k[2];
        uint32_t t3 = Te0[s3 >> 24] ^ Te1[(s0 >> 16) & 0xff] ^ Te2[(s1 >> 8) & 0xff] ^ Te3[s2 & 0xff] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }

    // Last round: no MixColumns.
    const uint32_t *k = rk + 4 * nrounds;
    // Te4 masked to one byte lane gives plain SubBytes, with the same ShiftRows pattern as the
    // inner rounds.
    uint32_t o0 = (Te4[s0 >> 24] & 0xff000000) ^ (Te4[(s1 >> 16) & 0xff] & 0x00ff0000) ^
                  (Te4[(s2 >> 8) & 0xff] & 0x0000ff00) ^ (Te4[s3 & 0xff] & 0x000000ff) ^ k[0];
    uint32_t o1 = (Te4[s1 >> 24] & 0xff000000) ^ (Te4[(s2 >> 16) & 0xff] & 0x00ff0000) ^
                  (Te4[(s3 >> 8) & 0xff] & 0x0000ff00) ^ (Te4[s0 & 0xff] & 0x000000ff) ^ k[1];
    uint32_t o2 = (Te4[s2 >> 24] & 0xff000000) ^ (Te4[(s3 >> 16) & 0xff] & 0x00ff0000) ^
                  (Te4[(s0 >> 8) & 0xff] & 0x0000ff00) ^ (Te4[s1 & 0xff] & 0x000000ff) ^ k[2];
    uint32_t o3 = (Te4[s3 >> 24] & 0xff000000) ^ (Te4[(s0 >> 16) & 0xff] & 0x00ff0000) ^
                  (Te4[(s1 >> 8) & 0xff] & 0x0000ff00) ^ (Te4[s2 & 0xff] & 0x000000ff) ^ k[3];

    store_be32(ciphertext, o0);
    store_be32(ciphertext + 4, o1);
    store_be32(ciphertext + 8, o2);
    store_be32(ciphertext + 12, o3);
}

// Needs the schedule from rijndaelSetupDecrypt, not the one from rijndaelSetupEncrypt.
void rijndaelDecrypt(const uint32_t *rk, int nrounds, const uint8_t ciphertext[16], uint8_t plaintext[16])
{
    uint32_t s0 = load_be32(ciphertext) ^ rk[0];
    uint32_t s1 = load_be32(ciphertext + 4) ^ rk[1];
    uint32_t s2 = load_be32(ciphertext + 8) ^ rk[2];
    uint32_t s3 = load_be32(ciphertext + 12) ^ rk[3];

    for (int r = 1; r < nrounds; r++)
    {
        const uint32_t *k = rk + 4 * r;
        // Inverse ShiftRows: output column c takes row r from column (c - r) mod 4, so t0 reads
        // row 1 from s3.
        uint32_t t0 = Td0[s0 >> 24] ^ Td1[(s3 >> 16) & 0xff] ^ Td2[(s2 >> 8) & 0xff] ^ Td3[s1 & 0xff] ^ k[0];
        uint32_t t1 = Td0[s1 >> 24] ^ Td1[(s0 >> 16) & 0xff] ^ Td2[(s3 >> 8) & 0xff] ^ Td3[s2 & 0xff] ^ k[1];
        uint32_t t2 = Td0[s2 >> 24] ^ Td1[(s1 >> 16) & 0xff] ^ Td2[(s0 >> 8) & 0xff] ^ Td3[s3 & 0xff] ^ k[2];
        uint32_t t3 = Td0[s3 >> 24] ^ Td1[(s2 >> 16) & 0xff] ^ Td2[(s1 >> 8) & 0xff] ^ Td3[s0 & 0xff] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }

    const uint32_t *k = rk + 4 * nrounds;
    uint32_t o0 = (Td4[s0 >> 24] & 0xff000000) ^ (Td4[(s3 >> 16) & 0xff] & 0x00ff0000) ^
                  (Td4[(s2 >> 8) & 0xff] & 0x0000ff00) ^ (Td4[s1 & 0xff] & 0x000000ff) ^ k[0];
    uint32_t o1 = (Td4[s1 >> 24] & 0xff000000) ^ (Td4[(s0 >> 16) & 0xff] & 0x00ff0000) ^
                  (Td4[(s3 >> 8) & 0xff] & 0x0000ff00) ^ (Td4[s2 & 0xff] & 0x000000ff) ^ k[1];
    uint32_t o2 = (Td4[s2 >> 24] & 0xff000000) ^ (Td4[(s1 >> 16) & 0xff] & 0x00ff0000) ^
                  (Td4[(s0 >> 8) & 0xff] & 0x0000ff00) ^ (Td4[s3 & 0xff] & 0x000000ff) ^ k[2];
    uint32_t o3 = (Td4[s3 >> 24] & 0xff000000) ^ (Td4[(s2 >> 16) & 0xff] & 0x00ff0000) ^
                  (Td4[(s1 >> 8) & 0xff] & 0x0000ff00) ^ (Td4[s0 & 0xff] & 0x000000ff) ^ k[3];

    store_be32(plaintext, o0);
    store_be32(plaintext + 4, o1);
    store_be32(plaintext + 8, o2);
    store_be32(plaintext + 12, o3);
}
