/*
 * Computes SHA-1 digests and returns them as bytes or as encoded text. TSha1 gathers input in a
 * 64-byte block, and Compress mixes each full block into the five state words. Finish adds the
 * padding through the same Update path and must be the last call on an object, because it changes
 * the state and does not reset it.
 */
#include <kz/base/Utils.h>

#include <cstring>

namespace kz {

namespace {

// A plain SHA-1 (FIPS 180-4), so that the base library needs no engine.
class TSha1
{
public:
    void Update(const Byte* p, std::size_t n)
    {
        FLength += n;
        while (n > 0) {
            std::size_t take = std::min(n, sizeof FBlock - FUsed);
            std::memcpy(FBlock + FUsed, p, take);
            FUsed += take;
            p += take;
            n -= take;
            // A full block is processed at once, so FUsed is below 64 whenever Update returns.
            if (FUsed == sizeof FBlock) {
                Compress(FBlock);
                FUsed = 0;
            }
        }
    }

    TBytes Finish()
    {
        // Taken before padding, since Update counts the padding bytes in FLength as well.
        UInt64 bits = FLength * 8;
        Byte pad = 0x80;
        Update(&pad, 1);
        Byte zero = 0;
        // Leaves exactly eight bytes for the length. A 3-byte message gets 80 and 52 zeros, which
        // fits one block. After 60 bytes and the 80, zeros fill the block, it is compressed, and
        // 56 more lead up to the length in a second block.
        while (FUsed != 56)
            Update(&zero, 1);
        Byte len[8];
        for (int i = 0; i < 8; ++i)
            len[i] = static_cast<Byte>(bits >> (56 - 8 * i));
        Update(len, 8);
        TBytes digest(20);
        // Each word is written with its highest byte first, whatever the byte order of the
        // machine.
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 4; ++k)
                digest[4 * i + k] = static_cast<Byte>(FState[i] >> (24 - 8 * k));
        return digest;
    }

private:
    // Needs n from 1 to 31, as a shift by the full word width is undefined; the callers use 1, 5
    // and 30.
    static LongWord Rotl(LongWord v, int n) { return (v << n) | (v >> (32 - n)); }

    void Compress(const Byte* block)
    {
        LongWord w[80];
        // The casts come before the shifts because a byte is promoted to int, where a high bit
        // moved by 24 would reach the sign.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<LongWord>(block[4 * i]) << 24 | static_cast<LongWord>(block[4 * i + 1]) << 16 |
                   static_cast<LongWord>(block[4 * i + 2]) << 8 | block[4 * i + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        LongWord a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4];
        for (int i = 0; i < 80; ++i) {
            LongWord f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            LongWord t = Rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        }
        FState[0] += a;
        FState[1] += b;
        FState[2] += c;
        FState[3] += d;
        FState[4] += e;
    }

    LongWord FState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    Byte FBlock[64] = {};
    std::size_t FUsed = 0;
    UInt64 FLength = 0;
};

} // namespace

TBytes KzSHA1(const void* buffer, std::size_t size)
{
    TSha1 h;
    // An empty message may come with a null buffer; it still gets a full 20-byte digest from the
    // padding alone.
    if (size) h.Update(static_cast<const Byte*>(buffer), size);
    return h.Finish();
}

String KzHashBuffer(const void* buffer, std::size_t size, TKzBinEncoding encoding)
{
    TBytes d = KzSHA1(buffer, size);
    return TKzNetEncoding::GetEncoding(encoding).EncodeBytesToString(d);
}

} // namespace kz
