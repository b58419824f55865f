// Digests, HMACs, signatures and their verification through the open provider.
#include "../uKzCrypt.h"

#include "Internal.h"

#include <algorithm>

namespace kz::capi {

namespace {

// Computes digests, HMACs and signatures, and verifies signatures, with hash objects created on
// the open provider. Each group has a buffer method that does the work, and the string and stream
// forms convert their input and output around it; only HashStream has its own loop, for streams
// larger than one chunk. The order is fixed: check that the component is active, create the hash,
// feed the data, then read the value, sign or verify. Plain string forms work on UTF-16 bytes, so
// the same text gives another digest than in its Ansi form. Signatures are little-endian inside
// CryptoAPI and are reversed at the edges when big-endian is asked for.
void Notify(const TKzCSPHashProgress& progress, TKzCSP* sender, UInt64 count)
{
    if (progress) progress(sender, count);
}

// With a chunk size of 0 the read loop in HashStream would get nothing on its first read and
// return the digest of no data, so the value is refused up front.
void RequireChunk(LongWord chunkSize)
{
    if (chunkSize == 0) throw EArgumentException(SInvalidArgument);
}

} // namespace

// Gives the digest length in bytes, so that buffers can be allocated before a hash exists. An
// algorithm added to the enumeration needs a case here, or the methods that allocate their own
// digest will throw NTE_BAD_ALGID for it.
DWORD TKzCSP::HashLength(TKzHashingAlgorithm Alg) const
{
    switch (Alg) {
    case haMD2:
    case haMD4:
    case haMD5:
        return 16;
    case haSHA1:
        return 20;
    case haSHA_256:
        return 32;
    case haSHA_384:
        return 48;
    case haSHA_512:
        return 64;
    }
    throw EKzCryptException(u"The requested algorithm is not supported", static_cast<Integer>(NTE_BAD_ALGID));
}

// ---- digests

void TKzCSP::HashBuffer(const void* Data, LongWord Size, void* Digest, LongWord DigestSize,
                        TKzHashingAlgorithm Alg)
{
    RequireActive(u"The HashBuffer can only be executed when the CSP is active!");
    THashHandle hash(FProvider, Alg);
    CryptHashData(hash.Get(), static_cast<const Byte*>(Data), Size, 0);
    // DigestSize must be the exact digest length, not just large enough: for SHA-1 a buffer of 32
    // bytes comes back with length 20 and fails the assertion.
    DWORD length = DigestSize;
    CryptGetHashParam(hash.Get(), HP_HASHVAL, static_cast<Byte*>(Digest), length);
    KZ_ASSERT(length == DigestSize, SAssertionFailed);
}

TKzCryptBuffer TKzCSP::HashBuffer(const void* Data, LongWord Size, LongWord& DigestSize,
                                  TKzHashingAlgorithm Alg)
{
    RequireActive(u"The HashBuffer can only be executed when the CSP is active!");
    // Sets the caller's size before the hash runs; an unsupported algorithm throws here, before
    // any allocation.
    DigestSize = HashLength(Alg);
    TKzCryptBuffer digest(new Byte[DigestSize]);
    // Resolves to the overload that fills a given buffer, as it is passed a pointer for the
    // digest.
    HashBuffer(Data, Size, digest.get(), DigestSize, Alg);
    return digest;
}

AnsiString TKzCSP::HashAnsiString(const AnsiString& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg)
{
    TBytes digest = HashAnsiString(S, Alg);
    return EncodeBytes(digest.data(), digest.size(), Encoding);
}

// The encoded and the stream forms build on this one, so they share its checks and errors.
TBytes TKzCSP::HashAnsiString(const AnsiString& S, TKzHashingAlgorithm Alg)
{
    LongWord size = 0;
    TKzCryptBuffer digest = HashBuffer(S.data(), Length32(S.size()), size, Alg);
    return TBytes(digest.get(), digest.get() + size);
}

TKzCryptBuffer TKzCSP::HashAnsiString(const AnsiString& S, LongWord& Size, TKzHashingAlgorithm Alg)
{
    return HashBuffer(S.data(), Length32(S.size()), Size, Alg);
}

// Writes the raw digest, not encoded text, and returns its length, for example 32 for SHA-256.
LongWord TKzCSP::HashAnsiString(const AnsiString& S, TStream& AStream, TKzHashingAlgorithm Alg)
{
    TBytes digest = HashAnsiString(S, Alg);
    AStream.WriteBuffer(digest.data(), static_cast<Int64>(digest.size()));
    return static_cast<LongWord>(digest.size());
}

// The AnsiString only carries the UTF-16 bytes to the Ansi form; the text is not converted to
// another character set.
AnsiString TKzCSP::HashWideString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg)
{
    TBytes bytes = Utf16Bytes(S);
    return HashAnsiString(AnsiString(bytes.begin(), bytes.end()), Encoding, Alg);
}

TBytes TKzCSP::HashWideString(const String& S, TKzHashingAlgorithm Alg)
{
    TBytes bytes = Utf16Bytes(S);
    return HashAnsiString(AnsiString(bytes.begin(), bytes.end()), Alg);
}

TKzCryptBuffer TKzCSP::HashWideString(const String& S, LongWord& Size, TKzHashingAlgorithm Alg)
{
    TBytes bytes = Utf16Bytes(S);
    return HashBuffer(bytes.data(), Length32(bytes.size()), Size, Alg);
}

LongWord TKzCSP::HashWideString(const String& S, TStream& AStream, TKzHashingAlgorithm Alg)
{
    TBytes bytes = Utf16Bytes(S);
    return HashAnsiString(AnsiString(bytes.begin(), bytes.end()), AStream, Alg);
}

AnsiString TKzCSP::HashString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg)
{
    return HashWideString(S, Encoding, Alg);
}

TBytes TKzCSP::HashString(const String& S, TKzHashingAlgorithm Alg)
{
    return HashWideString(S, Alg);
}

TKzCryptBuffer TKzCSP::HashString(const String& S, LongWord& Size, TKzHashingAlgorithm Alg)
{
    return HashWideString(S, Size, Alg);
}

LongWord TKzCSP::HashString(const String& S, TStream& AStream, TKzHashingAlgorithm Alg)
{
    return HashWideString(S, AStream, Alg);
}

// ---- streams

TKzCryptBuffer TKzCSP::HashStream(TStream& AStream, LongWord& Size, TKzHashingAlgorithm Alg,
                                  const LongWord ChunkSize, const TKzCSPHashProgress& OnProgress)
{
    RequireChunk(ChunkSize);
    RequireActive(u"The HashStream can only be executed when the CSP is active!");
    // Progress starts with 0 before any data is read. The callback runs synchronously, and an
    // exception thrown from it ends the hashing.
    Notify(OnProgress, this, 0);
    // Goes by the total size of the stream. Content that fits into one chunk, including an exact
    // fit, is read whole and left to HashBuffer.
    if (AStream.GetSize() <= static_cast<Int64>(ChunkSize)) {
        TKzReadBuffer content;
        KzStreamToReadBuf(AStream, content);
        TKzCryptBuffer digest = HashBuffer(content.Data, Length32(content.Size), Size, Alg);
        Notify(OnProgress, this, content.Size);
        return digest;
    }
    // Fetched before the hash is created and before reading, so that an unsupported algorithm does
    // not consume any of the stream.
    const DWORD length = HashLength(Alg);
    THashHandle hash(FProvider, Alg);
    std::vector<Byte> chunk(ChunkSize);
    UInt64 total = 0;
    // A short read does not end the stream: only a read that returns nothing does.
    for (;;) {
        const Int64 count = AStream.Read(chunk.data(), ChunkSize);
        if (count <= 0) break;
        total += static_cast<UInt64>(count);
        CryptHashData(hash.Get(), chunk.data(), static_cast<DWORD>(count), 0);
        // Reports the running total, not the size of the chunk. With full reads, 2500 bytes in
        // chunks of 1000 report 0, 1000, 2000 and 2500.
        Notify(OnProgress, this, total);
    }
    TKzCryptBuffer digest(new Byte[length]);
    DWORD got = length;
    CryptGetHashParam(hash.Get(), HP_HASHVAL, digest.get(), got);
    KZ_ASSERT(got == length, SAssertionFailed);
    // Size is assigned last, so in this branch the caller's variable changes only on success.
    Size = length;
    return digest;
}

// The encoded and the stream-writing forms go through this one. It makes the same choice by size
// as the overload it calls for large streams, so the two conditions must stay alike.
TBytes TKzCSP::HashStream(TStream& AStream, TKzHashingAlgorithm Alg, const LongWord ChunkSize,
                          const TKzCSPHashProgress& OnProgress)
{
    RequireChunk(ChunkSize);
    LongWord size = 0;
    TKzCryptBuffer digest;
    if (AStream.GetSize() > static_cast<Int64>(ChunkSize)) {
        digest = HashStream(AStream, size, Alg, ChunkSize, OnProgress);
    } else {
        // The small case carries the checks and messages of HashBuffer.
        RequireActive(u"The HashBuffer can only be executed when the CSP is active!");
        Notify(OnProgress, this, 0);
        TKzReadBuffer content;
        KzStreamToReadBuf(AStream, content);
        digest = HashBuffer(content.Data, Length32(content.Size), size, Alg);
        Notify(OnProgress, this, content.Size);
    }
    return TBytes(digest.get(), digest.get() + size);
}

AnsiString TKzCSP::HashStream(TStream& AStream, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                              const LongWord ChunkSize, const TKzCSPHashProgress& OnProgress)
{
    TBytes digest = HashStream(AStream, Alg, ChunkSize, OnProgress);
    return EncodeBytes(digest.data(), digest.size(), Encoding);
}

LongWord TKzCSP::HashStream(TStream& AStream, TStream& ADest, TKzHashingAlgorithm Alg,
                            const LongWord ChunkSize, const TKzCSPHashProgress& OnProgress)
{
    TBytes digest = HashStream(AStream, Alg, ChunkSize, OnProgress);
    ADest.WriteBuffer(digest.data(), static_cast<Int64>(digest.size()));
    return static_cast<LongWord>(digest.size());
}

// ---- HMAC

void TKzCSP::HMACBuffer(const void* Data, LongWord Size, const Ref<IKzCspKey>& Key, void* Digest,
                        LongWord DigestSize, TKzHashingAlgorithm Alg)
{
    RequireActive(u"The HMAC can only be executed when the CSP is active!");
    // CALG_HMAC is a keyed hash: the key belongs to the creation of the object, while the digest
    // underneath is chosen by the info record that follows. An empty key reference is passed as
    // handle 0.
    THashHandle hash(FProvider, CALG_HMAC, Key ? Key->GetHandle() : 0);
    // The zeroed record leaves the inner and outer strings unset, which makes the provider use the
    // standard HMAC padding.
    THMAC_INFO info{};
    info.HashAlgid = Alg;
    // Must come before the first data, since the provider has to know the underlying digest before
    // it can hash anything.
    CryptSetHashParam(hash.Get(), HP_HMAC_INFO, reinterpret_cast<const Byte*>(&info), 0);
    CryptHashData(hash.Get(), static_cast<const Byte*>(Data), Size, 0);
    DWORD length = DigestSize;
    CryptGetHashParam(hash.Get(), HP_HASHVAL, static_cast<Byte*>(Digest), length);
    // An HMAC is as long as the digest of its algorithm, so the same exact match applies as in
    // HashBuffer.
    KZ_ASSERT(length == DigestSize, SAssertionFailed);
}

TKzCryptBuffer TKzCSP::HMACBuffer(const void* Data, LongWord Size, const Ref<IKzCspKey>& Key,
                                  LongWord& DigestSize, TKzHashingAlgorithm Alg)
{
    RequireActive(u"The HMAC can only be executed when the CSP is active!");
    // HashLength serves here too: HMAC with SHA-256 gives 32 bytes.
    DigestSize = HashLength(Alg);
    TKzCryptBuffer digest(new Byte[DigestSize]);
    HMACBuffer(Data, Size, Key, digest.get(), DigestSize, Alg);
    return digest;
}

AnsiString TKzCSP::HMACAnsiString(const AnsiString& S, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                                  TKzHashingAlgorithm Alg)
{
    LongWord size = 0;
    TKzCryptBuffer digest = HMACBuffer(S.data(), Length32(S.size()), Key, size, Alg);
    return EncodeBytes(digest.get(), size, Encoding);
}

// The MAC covers the UTF-16 bytes of the text. The other side must use the same form, or the
// values will not agree even with the same key.
AnsiString TKzCSP::HMACWideString(const String& S, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                                  TKzHashingAlgorithm Alg)
{
    TBytes bytes = Utf16Bytes(S);
    return HMACAnsiString(AnsiString(bytes.begin(), bytes.end()), Key, Encoding, Alg);
}

AnsiString TKzCSP::HMACString(const String& S, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                              TKzHashingAlgorithm Alg)
{
    return HMACWideString(S, Key, Encoding, Alg);
}

// Reads the whole content into memory; unlike HashStream it has neither chunks nor progress.
AnsiString TKzCSP::HMACStream(TStream& AStream, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                              TKzHashingAlgorithm Alg)
{
    TKzReadBuffer content;
    KzStreamToReadBuf(AStream, content);
    LongWord size = 0;
    TKzCryptBuffer digest = HMACBuffer(content.Data, Length32(content.Size), Key, size, Alg);
    return EncodeBytes(digest.get(), size, Encoding);
}

// ---- signatures

TKzCryptBuffer TKzCSP::SignBuffer(const void* Data, LongWord Size, LongWord& SigSize, TKzHashingAlgorithm Alg,
                                  TKzByteOrder ByteOrder, bool AIncludeHashOID)
{
    // No key is passed in: the signature is made with the key exchange pair of the open context,
    // so that context must hold one.
    RequireActive(u"The SignBuffer can only be executed when the CSP is active!");
    THashHandle hash(FProvider, Alg);
    CryptHashData(hash.Get(), static_cast<const Byte*>(Data), Size, 0);
    DWORD size = 0;
    TKzCryptBuffer signature =
        CryptSignHash(hash.Get(), AT_KEYEXCHANGE, AIncludeHashOID ? 0 : CRYPT_NOHASHOID, size);
    SigSize = size;
    // CryptoAPI delivers the signature with its least significant byte first, while most other
    // systems and standards expect the opposite. Reversing turns 01 02 03 into 03 02 01; the
    // length stays the same.
    if (ByteOrder == boBigEndian && signature) std::reverse(signature.get(), signature.get() + size);
    return signature;
}

AnsiString TKzCSP::SignAnsiString(const AnsiString& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                                  TKzByteOrder ByteOrder, bool AIncludeHashOID)
{
    LongWord size = 0;
    TKzCryptBuffer signature =
        SignBuffer(S.data(), Length32(S.size()), size, Alg, ByteOrder, AIncludeHashOID);
    return EncodeBytes(signature.get(), size, Encoding);
}

AnsiString TKzCSP::SignWideString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                                  TKzByteOrder ByteOrder, bool AIncludeHashOID)
{
    TBytes bytes = Utf16Bytes(S);
    return SignAnsiString(AnsiString(bytes.begin(), bytes.end()), Encoding, Alg, ByteOrder, AIncludeHashOID);
}

AnsiString TKzCSP::SignString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                              TKzByteOrder ByteOrder, bool AIncludeHashOID)
{
    return SignWideString(S, Encoding, Alg, ByteOrder, AIncludeHashOID);
}

// Holds the complete content in memory, since SignBuffer takes its data in one piece.
AnsiString TKzCSP::SignStream(TStream& AStream, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                              TKzByteOrder ByteOrder, bool AIncludeHashOID)
{
    TKzReadBuffer content;
    KzStreamToReadBuf(AStream, content);
    LongWord size = 0;
    TKzCryptBuffer signature =
        SignBuffer(content.Data, Length32(content.Size), size, Alg, ByteOrder, AIncludeHashOID);
    return EncodeBytes(signature.get(), size, Encoding);
}

// Expects the signature in CryptoAPI's little-endian order and does not reverse anything. Callers
// with a big-endian signature must turn it round first, as VerifyAnsiString and VerifyStream do.
bool TKzCSP::VerifyBuffer(const void* Data, LongWord Size, const void* Sig, LongWord SigSize,
                          const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg)
{
    RequireActive(u"The VerifyBuffer can only be executed when the CSP is active!");
    THashHandle hash(FProvider, Alg);
    CryptHashData(hash.Get(), static_cast<const Byte*>(Data), Size, 0);
    // The key is the signer's public key, given by the caller, and not the container's own pair
    // that SignBuffer uses.
    return CryptVerifySignature(hash.Get(), static_cast<const Byte*>(Sig), SigSize,
                                Key ? Key->GetHandle() : 0, 0);
}

bool TKzCSP::VerifyAnsiString(const AnsiString& S, const String& Signature, TKzBinEncoding Encoding,
                              const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder)
{
    // An empty signature counts as a misuse by the caller and fails the assertion; it is not
    // reported as a failed verification.
    KZ_ASSERT(!Signature.empty(), SAssertionFailed);
    TBytes signature = DecodeText(Signature, Encoding);
    // Undoes the reversal made by SignBuffer, so both sides must name the same byte order. The
    // order must be applied to the decoded bytes, not to the encoded text.
    if (ByteOrder == boBigEndian) std::reverse(signature.begin(), signature.end());
    return VerifyBuffer(S.data(), Length32(S.size()), signature.data(), Length32(signature.size()), Key, Alg);
}

// Counterpart of SignWideString: both cover the UTF-16 bytes, so a signature made by
// SignAnsiString over the same text does not match here.
bool TKzCSP::VerifyWideString(const String& S, const String& Signature, TKzBinEncoding Encoding,
                              const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder)
{
    TBytes bytes = Utf16Bytes(S);
    return VerifyAnsiString(AnsiString(bytes.begin(), bytes.end()), Signature, Encoding, Key, Alg, ByteOrder);
}

bool TKzCSP::VerifyString(const String& S, const String& Signature, TKzBinEncoding Encoding,
                          const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder)
{
    return VerifyWideString(S, Signature, Encoding, Key, Alg, ByteOrder);
}

bool TKzCSP::VerifyStream(TStream& AStream, const String& Signature, TKzBinEncoding Encoding,
                          const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder)
{
    KZ_ASSERT(!Signature.empty(), SAssertionFailed);
    TBytes signature = DecodeText(Signature, Encoding);
    // Done on the local decoded copy, before the content is read; the caller's signature text
    // stays as it is.
    if (ByteOrder == boBigEndian) std::reverse(signature.begin(), signature.end());
    TKzReadBuffer content;
    KzStreamToReadBuf(AStream, content);
    return VerifyBuffer(content.Data, Length32(content.Size), signature.data(), Length32(signature.size()),
                        Key, Alg);
}

} // namespace kz::capi
