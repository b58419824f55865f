// Encryption and decryption with a key object, in every data form.
#include "../uKzCrypt.h"

#include "Internal.h"

namespace kz::capi {

namespace {

// Encrypts and decrypts buffers, strings and streams with the handle of a key object; the provider
// handle is not consulted here. Encryption first asks CryptEncrypt for the output size, then works
// in place in a buffer of that size. The string forms convert their text to bytes and end in
// EncryptBuffer, while the stream forms do their own reading. Every decryption passes through
// Decrypt, and the forms around it only convert input and result. String forms work on UTF-16
// bytes, so what EncryptString wrote must be read back with a wide or plain string form, not the
// Ansi one.
constexpr LongWord kStreamChunk = 0x100000;

// Maps the option to the flag for CryptDecrypt. Other values give 0, which for RSA keys means the
// default PKCS #1 padding. Data encrypted with AUseOAEP needs dcoOAEP here.
DWORD DecryptFlags(TKzDecryptOption option)
{
    switch (option) {
    case dcoOAEP:
        return CRYPT_OAEP;
    case dcoRSANoPaddingCheck:
        return CRYPT_DECRYPT_RSA_NO_PADDING_CHECK;
    default:
        return 0;
    }
}

/// The handle of a key, 0 for an empty reference: the system answers that with NTE_BAD_KEY.
HCRYPTKEY HandleOf(const Ref<IKzCspKey>& AKey)
{
    return AKey ? AKey->GetHandle() : 0;
}

TBytes RestOf(TStream& s)
{
    // Counts from the current position, not from the start; a position beyond the end counts as
    // nothing left.
    const Int64 left = s.GetSize() - s.GetPosition();
    TBytes bytes(Length32(static_cast<UInt64>(left > 0 ? left : 0)));
    if (!bytes.empty()) s.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
}

} // namespace

// The caller owns the returned buffer and gets its length in EncryptedSize. With AFinal false no
// padding is added, so a block cipher then needs a whole number of blocks.
TKzCryptBuffer TKzCSP::EncryptBuffer(const void* ASource, LongWord ASourceSize, const bool AFinal,
                                     const Ref<IKzCspKey>& AKey, LongWord& EncryptedSize, const bool AUseOAEP)
{
    const DWORD flags = AUseOAEP ? CRYPT_OAEP : 0;
    EncryptedSize = ASourceSize;
    // With a null buffer the call encrypts nothing and only replaces EncryptedSize with the room
    // needed. For 10 bytes under a padded 16-byte block cipher it goes in as 10 and comes back as
    // 16.
    CryptEncrypt(HandleOf(AKey), 0, AFinal, flags, nullptr, EncryptedSize, ASourceSize);
    KZ_ASSERT(EncryptedSize >= ASourceSize, SAssertionFailed);
    // At least one byte is allocated, so the result is a real buffer even for a size of 0.
    TKzCryptBuffer buffer(new Byte[EncryptedSize > 0 ? EncryptedSize : 1]);
    if (ASourceSize > 0) std::memcpy(buffer.get(), ASource, ASourceSize);
    // The second call needs both numbers: length is the amount of plaintext, 10 in the example,
    // and EncryptedSize the capacity, 16. Encryption is in place, hence the copy beforehand.
    DWORD length = ASourceSize;
    CryptEncrypt(HandleOf(AKey), 0, AFinal, flags, buffer.get(), length, EncryptedSize);
    return buffer;
}

AnsiString TKzCSP::EncryptAnsiString(const AnsiString& s, const Ref<IKzCspKey>& AKey,
                                     TKzBinEncoding AEncoding)
{
    LongWord size = 0;
    TKzCryptBuffer cipher = EncryptAnsiString(s, AKey, size);
    return EncodeBytes(cipher.get(), size, AEncoding);
}

// Always one complete message: the final flag is set and OAEP is off. The other Ansi forms build
// on this one.
TKzCryptBuffer TKzCSP::EncryptAnsiString(const AnsiString& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize)
{
    return EncryptBuffer(s.data(), Length32(s.size()), true, AKey, BufSize, false);
}

// Writes the bare ciphertext with no length in front, so a reader must know where it ends; the
// return value is that length.
LongWord TKzCSP::EncryptAnsiString(const AnsiString& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream)
{
    LongWord size = 0;
    TKzCryptBuffer cipher = EncryptAnsiString(s, AKey, size);
    ADestStream.WriteBuffer(cipher.get(), size);
    return size;
}

// The UTF-16 bytes are carried in an AnsiString merely as a byte container; no character
// conversion takes place.
AnsiString TKzCSP::EncryptWideString(const String& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding)
{
    TBytes bytes = Utf16Bytes(s);
    return EncryptAnsiString(AnsiString(bytes.begin(), bytes.end()), AKey, AEncoding);
}

TKzCryptBuffer TKzCSP::EncryptWideString(const String& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize)
{
    TBytes bytes = Utf16Bytes(s);
    return EncryptBuffer(bytes.data(), Length32(bytes.size()), true, AKey, BufSize, false);
}

LongWord TKzCSP::EncryptWideString(const String& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream)
{
    TBytes bytes = Utf16Bytes(s);
    return EncryptAnsiString(AnsiString(bytes.begin(), bytes.end()), AKey, ADestStream);
}

AnsiString TKzCSP::EncryptString(const String& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding)
{
    return EncryptWideString(s, AKey, AEncoding);
}

TKzCryptBuffer TKzCSP::EncryptString(const String& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize)
{
    return EncryptWideString(s, AKey, BufSize);
}

LongWord TKzCSP::EncryptString(const String& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream)
{
    return EncryptWideString(s, AKey, ADestStream);
}

// Encrypts everything from the current position to the end as one final message held in memory.
TKzCryptBuffer TKzCSP::EncryptStream(TStream& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize,
                                     const bool AUseOAEP)
{
    // Set first, so that a failure further on leaves the caller with a size of 0.
    BufSize = 0;
    TBytes plain = RestOf(s);
    const DWORD flags = AUseOAEP ? CRYPT_OAEP : 0;
    const DWORD given = static_cast<DWORD>(plain.size());
    DWORD needed = given;
    CryptEncrypt(HandleOf(AKey), 0, 1, flags, nullptr, needed, given);
    // The larger of the two sizes is taken so that the resize can never cut off plaintext.
    plain.resize(std::max(needed, given));
    DWORD length = given;
    CryptEncrypt(HandleOf(AKey), 0, 1, flags, plain.data(), length, static_cast<DWORD>(plain.size()));
    TKzCryptBuffer buffer = CopyBuffer(plain.data(), length);
    KzWipeMemory(plain.data(), plain.size());
    BufSize = length;
    return buffer;
}

AnsiString TKzCSP::EncryptStream(TStream& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding,
                                 const bool AUseOAEP)
{
    LongWord size = 0;
    TKzCryptBuffer cipher = EncryptStream(s, AKey, size, AUseOAEP);
    return EncodeBytes(cipher.get(), size, AEncoding);
}

// Encrypts from the current position in chunks and returns the number of bytes written. The key
// object carries the chaining state from one call to the next, so the chunks form one continuous
// ciphertext that DecryptStream can decrypt in a single call. With nothing left to read, nothing
// is written and the result is 0.
Int64 TKzCSP::EncryptStream(TStream& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream, const bool AUseOAEP)
{
    Int64 remaining = s.GetSize() - s.GetPosition();
    DWORD chunk = 0;
    try {
        chunk = AKey ? AKey->GetBlockSize() : 0; // the block length in bits, taken as bytes: eight blocks
    } catch (const Exception&) {
        chunk = 0;
    }
    // Covers a missing key, a failed query and stream ciphers, which report a block length of 0.
    if (chunk == 0) chunk = kStreamChunk;
    const DWORD flags = AUseOAEP ? CRYPT_OAEP : 0;
    std::vector<Byte> buffer(chunk);
    Int64 written = 0;
    while (remaining > 0) {
        // A remainder that exactly fills the chunk is already the last one. With a 128-bit padded
        // block cipher the chunk is 128 bytes: 300 bytes go as 128, 128 and a final 44, which
        // becomes 48, so 304 are written.
        const bool final = remaining <= static_cast<Int64>(chunk);
        const DWORD wanted = final ? static_cast<DWORD>(remaining) : chunk;
        // Short reads are continued, so that only the last chunk is short and padded.
        const Int64 count = s.ReadFully(buffer.data(), wanted);
        if (count < wanted) throw EReadError(SReadError);
        DWORD length = static_cast<DWORD>(count);
        CryptEncrypt(HandleOf(AKey), 0, final, flags, nullptr, length, chunk);
        // Padding can make the last chunk outgrow the buffer: a final 128 bytes under a 16-byte
        // block cipher need 144.
        if (length > chunk) {
            chunk = length;
            buffer.resize(chunk);
        }
        // The size query has overwritten length, so the plaintext count is set again before the
        // real call.
        length = static_cast<DWORD>(count);
        CryptEncrypt(HandleOf(AKey), 0, final, flags, buffer.data(), length, chunk);
        ADestStream.WriteBuffer(buffer.data(), length);
        written += length;
        remaining -= count;
    }
    KzWipeMemory(buffer.data(), buffer.size());
    return written;
}

// ---- decryption

TBytes TKzCSP::Decrypt(TBytes AData, const Ref<IKzCspKey>& AKey, TKzDecryptOption AOption, bool ACheckLength)
{
    if (AData.empty()) return AData; // nothing to decrypt, and no system call
    DWORD length = Length32(AData.size());
    // Works in place and replaces length with the plaintext size: 16 bytes of ciphertext may come
    // back as 10. The array keeps its old size until the resize below removes the padding.
    CryptDecrypt(HandleOf(AKey), 0, 1, DecryptFlags(AOption), AData.data(), length);
    if (ACheckLength) KZ_ASSERT(length <= AData.size(), SAssertionFailed);
    AData.resize(std::min<std::size_t>(length, AData.size()));
    return AData;
}

AnsiString TKzCSP::DecryptAnsiString(const String& s, TKzBinEncoding AEncoding, const Ref<IKzCspKey>& AKey,
                                     const TKzDecryptOption ADecryptOption)
{
    // Empty text returns before it is decoded, so neither the encoding nor the key matters in that
    // case.
    if (s.empty()) return AnsiString();
    TBytes plain = Decrypt(DecodeText(s, AEncoding), AKey, ADecryptOption, false);
    return AnsiString(plain.begin(), plain.end());
}

AnsiString TKzCSP::DecryptAnsiString(const void* s, LongWord ABufSize, const Ref<IKzCspKey>& AKey,
                                     const TKzDecryptOption ADecryptOption)
{
    const Byte* p = static_cast<const Byte*>(s);
    // The input is copied because decryption overwrites its buffer; the caller's memory stays
    // unchanged.
    TBytes plain = Decrypt(TBytes(p, p + ABufSize), AKey, ADecryptOption, true);
    return AnsiString(plain.begin(), plain.end());
}

String TKzCSP::DecryptWideString(const String& s, TKzBinEncoding AEncoding, const Ref<IKzCspKey>& AKey,
                                 const TKzDecryptOption ADecryptOption)
{
    if (s.empty()) return String();
    TBytes plain = Decrypt(DecodeText(s, AEncoding), AKey, ADecryptOption, false);
    return FromUtf16Bytes(plain.data(), plain.size());
}

String TKzCSP::DecryptWideString(const void* s, LongWord ABufSize, const Ref<IKzCspKey>& AKey,
                                 const TKzDecryptOption ADecryptOption)
{
    const Byte* p = static_cast<const Byte*>(s);
    TBytes plain = Decrypt(TBytes(p, p + ABufSize), AKey, ADecryptOption, true);
    return FromUtf16Bytes(plain.data(), plain.size());
}

// Takes the key before the encoding, whereas DecryptWideString takes the encoding first.
String TKzCSP::DecryptString(const String& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding,
                             const TKzDecryptOption ADecryptOption)
{
    return DecryptWideString(s, AEncoding, AKey, ADecryptOption);
}

String TKzCSP::DecryptString(const void* s, LongWord ABufSize, const Ref<IKzCspKey>& AKey,
                             const TKzDecryptOption ADecryptOption)
{
    return DecryptWideString(s, ABufSize, AKey, ADecryptOption);
}

// Treats the plaintext as UTF-16 text; for arbitrary bytes use the overload that writes to a
// stream.
String TKzCSP::DecryptStream(TStream& s, const Ref<IKzCspKey>& AKey, const TKzDecryptOption ADecryptOption)
{
    TBytes plain = Decrypt(RestOf(s), AKey, ADecryptOption, true);
    return FromUtf16Bytes(plain.data(), plain.size());
}

// Holds the whole remainder in memory, even if it was encrypted in chunks. Output is written only
// after decryption has succeeded, so a failure there leaves ADest untouched.
void TKzCSP::DecryptStream(TStream& ASource, const Ref<IKzCspKey>& AKey, TStream& ADest,
                           const TKzDecryptOption ADecryptOption)
{
    TBytes plain = Decrypt(RestOf(ASource), AKey, ADecryptOption, true);
    if (!plain.empty()) ADest.WriteBuffer(plain.data(), static_cast<Int64>(plain.size()));
}

} // namespace kz::capi
