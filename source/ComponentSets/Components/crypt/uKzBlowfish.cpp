/*
 * Encrypts and decrypts streams and texts with the keyed state from Cipher.h. Both text encryptors
 * go through EncryptToText, which wraps the bytes in a memory stream, runs the stream encryptor
 * and encodes what it wrote. The text decryptors take their own path: decode, DecryptBytes, then
 * Trim. Padding is added when encrypting but not recognised when decrypting, so a caller who needs
 * the exact text back passes its length. Each call builds its own key state, and an empty input
 * returns before the key is looked at.
 */
#include "uKzBlowfish.h"

#include "uKzBlowfish/Cipher.h"

#include <cstring>

namespace kz {

namespace {

// kPiece has to stay a multiple of this, or a full piece in mid-stream would end inside a block.
constexpr std::size_t kBlock = 8;
/// Pieces read and worked on at once: many blocks per call, a bounded buffer.
constexpr std::size_t kPiece = 1u << 20;

/// Appends the padding for `missing` (1 to 7) bytes at `at`.
void Pad(Byte* at, std::size_t missing, TPadding padding)
{
    const Byte n = static_cast<Byte>(missing);
    switch (padding) {
    case padCount:
        std::memset(at, n, missing);
        break;
    case pad80:
        std::memset(at, n, missing);
        // With 3 bytes missing the result is 80 03 03; with 1 missing the 80 replaces the only
        // count byte.
        at[0] = 0x80;
        break;
    case padZeroCount:
        std::memset(at, 0, missing);
        at[missing - 1] = n;
        break;
    case padZero:
        std::memset(at, 0, missing);
        break;
    case padSpace:
        std::memset(at, 0x20, missing);
        break;
    }
}

/// Decrypts `bytes` (whole blocks only; a shorter tail stays as zero bytes).
TKzBytes DecryptBytes(const std::string& key, const TBytes& cipher)
{
    TKzBytes plain = TKzBytes::Create(cipher.size());
    // Cipher text of 13 bytes gives 8 here: one block is decrypted and the other 5 result bytes
    // stay zero.
    const std::size_t whole = cipher.size() / kBlock * kBlock;
    if (whole > 0) {
        std::memcpy(plain.GetBuffer(), cipher.data(), whole);
        blowfish::TState(key).Decrypt(plain.GetBuffer(), whole / kBlock);
    } else {
        // There is nothing to decrypt, but building the state still raises for a key of the wrong
        // length, just as longer input would.
        blowfish::TState check(key);
    }
    return plain;
}

// The length counts elements of the text: bytes for std::string, UTF-16 units for String. With
// length 0, zeros that belonged to the plain text are dropped as well, while count or blank
// padding stays.
template <class Text>
void Trim(Text& text, LongWord length)
{
    if (length != 0) {
        if (length < text.size()) text.resize(length);
        return;
    }
    while (!text.empty() && text.back() == 0)
        text.pop_back();
}

std::string EncryptToText(const std::string& key, const Byte* data, std::size_t size, TKzBinEncoding encoding,
                          TPadding padding)
{
    TKzMemoryStream source(data, size), cipher;
    KzBlowFishEnc(key, source, cipher, padding);
    String text = TKzNetEncoding::GetEncoding(encoding).EncodeBytesToString(
        cipher.Memory(), static_cast<std::size_t>(cipher.GetSize()));
    return ToUtf8(text);
}

} // namespace

void KzBlowFishEnc(const std::string& AKey, TStream& ASource, TStream& ADest, TPadding APadding)
{
    if (ASource.GetSize() == 0) return;
    blowfish::TState state(AKey);
    Int64 remaining = ASource.GetSize() - ASource.GetPosition();
    // The extra block is room for the padding: 3 remaining bytes get a buffer of 11, of which 8
    // are used.
    TKzBytes buffer = TKzBytes::Create(static_cast<std::size_t>(std::min<Int64>(remaining, kPiece)) + kBlock);
    while (remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<Int64>(remaining, kPiece));
        const Int64 got = ASource.ReadFully(buffer.GetBuffer(), static_cast<Int64>(want));
        if (got <= 0) break;
        std::size_t size = static_cast<std::size_t>(got);
        // A short read means the source ended early. Setting the rest to 0 makes this the last
        // piece, so it still gets its padding.
        remaining = got < static_cast<Int64>(want) ? 0 : remaining - got;
        // The last piece is filled up to a whole block here, never in the caller's stream.
        if (remaining == 0 && size % kBlock != 0) {
            const std::size_t missing = kBlock - size % kBlock;
            Pad(buffer.GetBuffer() + size, missing, APadding);
            size += missing;
        }
        state.Encrypt(buffer.GetBuffer(), size / kBlock);
        ADest.WriteBuffer(buffer.GetBuffer(), static_cast<Int64>(size));
    }
}

std::string KzBlowFishEnc(const std::string& AKey, const std::string& ASource, TKzBinEncoding AEncoding,
                          TPadding APadding)
{
    if (ASource.empty()) return std::string();
    return EncryptToText(AKey, reinterpret_cast<const Byte*>(ASource.data()), ASource.size(), AEncoding,
                         APadding);
}

std::string KzBlowFishEnc(const std::string& AKey, const String& ASource, TKzBinEncoding AEncoding,
                          TPadding APadding)
{
    if (ASource.empty()) return std::string();
    TKzBytes bytes = TKzBytes::Create(ASource, false);
    return EncryptToText(AKey, bytes.GetBuffer(), bytes.GetSize(), AEncoding, APadding);
}

void KzBlowFishDec(const std::string& AKey, TStream& ASource, TStream& ADest)
{
    if (ASource.GetSize() == 0) return;
    blowfish::TState state(AKey);
    TKzBytes buffer = TKzBytes::Create(kPiece);
    for (;;) {
        const Int64 got = ASource.ReadFully(buffer.GetBuffer(), static_cast<Int64>(kPiece));
        // A negative result is raised to 0 first, since the cast to an unsigned size would turn it
        // into a huge count.
        const std::size_t whole = static_cast<std::size_t>(std::max<Int64>(got, 0)) / kBlock * kBlock;
        if (whole > 0) {
            state.Decrypt(buffer.GetBuffer(), whole / kBlock);
            ADest.WriteBuffer(buffer.GetBuffer(), static_cast<Int64>(whole));
        }
        // A source that ends exactly on a piece boundary takes one more read, which returns 0 and
        // ends the loop here.
        if (got < static_cast<Int64>(kPiece)) break;
    }
}

void KzBlowFishDec(const std::string& AKey, const std::string& ASource, TKzBinEncoding AEncoding,
                   std::string& ADest, LongWord ALength)
{
    if (ASource.empty()) return;
    TBytes cipher = TKzNetEncoding::GetEncoding(AEncoding).DecodeStringToBytes(FromUtf8(ASource));
    TKzBytes plain = DecryptBytes(AKey, cipher);
    ADest = plain.ToAnsi();
    Trim(ADest, ALength);
}

void KzBlowFishDec(const std::string& AKey, const std::string& ASource, TKzBinEncoding AEncoding,
                   String& ADest, LongWord ALength)
{
    if (ASource.empty()) return;
    TBytes cipher = TKzNetEncoding::GetEncoding(AEncoding).DecodeStringToBytes(FromUtf8(ASource));
    TKzBytes plain = DecryptBytes(AKey, cipher);
    // Two bytes make one unit, low byte first: 41 00 becomes U+0041. An odd last byte is dropped.
    ADest.assign(plain.GetSize() / 2, u'\0');
    for (std::size_t i = 0; i < ADest.size(); ++i)
        ADest[i] = static_cast<char16_t>(plain.GetByte(2 * i) | (plain.GetByte(2 * i + 1) << 8));
    Trim(ADest, ALength);
}

} // namespace kz
