/*
 * Implements the Blowfish key schedule and its block transform. The constructor mixes the key into
 * the P-array and then fills both tables by encrypting with them while they change; after that
 * they are only read until the destructor wipes them. Encrypt and Decrypt share one round routine
 * that differs only in the order in which it takes the P-array.
 */
#include "Cipher.h"

#include <cstring>

namespace kz::blowfish {

namespace {

constexpr std::size_t kMinKey = 4;
constexpr std::size_t kMaxKey = 56;

inline LongWord Load(const Byte* p)
{
    return (LongWord(p[0]) << 24) | (LongWord(p[1]) << 16) | (LongWord(p[2]) << 8) | LongWord(p[3]);
}

inline void Store(Byte* p, LongWord v)
{
    p[0] = static_cast<Byte>(v >> 24);
    p[1] = static_cast<Byte>(v >> 16);
    p[2] = static_cast<Byte>(v >> 8);
    p[3] = static_cast<Byte>(v);
}

/// Blocks worked on side by side: the rounds of one block wait on table loads, so several blocks in
/// flight keep the processor busy. Five keep every lane's halves in registers; more spill to the stack
/// and run slower.
constexpr std::size_t kLanes = 5;

/// Runs the 16 rounds over `kLanes` blocks (or one), with the P-array in `p` forward or backward.
template <std::size_t Lanes, bool Forward>
inline void Rounds(const LongWord (&P)[18], const LongWord (&S)[4][256], Byte* blocks)
{
    LongWord l[Lanes], r[Lanes];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Lanes; ++i) {
        l[i] = Load(blocks + 8 * i);
        r[i] = Load(blocks + 8 * i + 4);
    }
    // The sums wrap modulo 2^32, which the cipher relies on, so the operands must stay unsigned
    // 32-bit values.
    auto f = [&](LongWord x) {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    };
#pragma GCC unroll 8
    // Each pass does two rounds with the roles of l and r exchanged, which saves swapping the
    // halves after every round.
    for (int round = 0; round < 16; round += 2) {
        // Decryption takes the same keys from the far end: the first pass uses P[17] and P[16],
        // the last P[3] and P[2].
        const LongWord p0 = Forward ? P[round] : P[17 - round], p1 = Forward ? P[round + 1] : P[16 - round];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i) {
            l[i] ^= p0;
            r[i] ^= f(l[i]);
        }
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i) {
            r[i] ^= p1;
            l[i] ^= f(r[i]);
        }
    }
    const LongWord last0 = Forward ? P[16] : P[1], last1 = Forward ? P[17] : P[0];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Lanes; ++i) {
        // The right half is stored first, because the cipher ends with its halves exchanged.
        // Without this, running the rounds backward would not restore the block.
        Store(blocks + 8 * i, r[i] ^ last1);
        Store(blocks + 8 * i + 4, l[i] ^ last0);
    }
}

template <bool Forward>
void Run(const LongWord (&P)[18], const LongWord (&S)[4][256], Byte* blocks, std::size_t count)
{
    std::size_t i = 0;
    // Twelve blocks run as two groups of five and then two single ones; the grouping does not
    // affect the result.
    for (; i + kLanes <= count; i += kLanes)
        Rounds<kLanes, Forward>(P, S, blocks + 8 * i);
    for (; i < count; ++i)
        Rounds<1, Forward>(P, S, blocks + 8 * i);
}

} // namespace

TState::TState(const std::string& AKey)
{
    if (AKey.size() < kMinKey || AKey.size() > kMaxKey) throw Exception(u"Invalid keylength");
    std::memcpy(FS, kInitialS, sizeof FS);
    std::size_t at = 0;
    for (LongWord& p : FP) {
        LongWord word = 0;
        for (int i = 0; i < 4; ++i) {
            // The key repeats until all 72 bytes of the P-array are covered. The cast to Byte
            // keeps a negative char from setting the higher bits of the word.
            word = (word << 8) | static_cast<Byte>(AKey[at]);
            at = (at + 1) % AKey.size();
        }
        p = kInitialP[&p - FP] ^ word;
    }
    LongWord left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        // Each result is the input of the next call and replaces table entries which that call
        // already uses, so neither the order nor the chaining across P-array and S-boxes may
        // change. In all, 9 + 4 * 128 = 521 encryptions are made.
        EncryptPair(left, right);
        FP[i] = left;
        FP[i + 1] = right;
    }
    for (auto& box : FS)
        for (int i = 0; i < 256; i += 2) {
            EncryptPair(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
}

TState::~TState()
{
    KzWipeMemory(FP, sizeof FP);
    KzWipeMemory(FS, sizeof FS);
}

void TState::EncryptPair(LongWord& ALeft, LongWord& ARight) const
{
    Byte block[8];
    Store(block, ALeft);
    Store(block + 4, ARight);
    Rounds<1, true>(FP, FS, block);
    ALeft = Load(block);
    ARight = Load(block + 4);
}

void TState::Encrypt(Byte* ABlocks, std::size_t ACount) const
{
    Run<true>(FP, FS, ABlocks, ACount);
}

void TState::Decrypt(Byte* ABlocks, std::size_t ACount) const
{
    Run<false>(FP, FS, ABlocks, ACount);
}

} // namespace kz::blowfish
