#pragma once
// What the parts of the CryptoAPI component share: a hash handle that is always destroyed, and the byte
// forms of texts.
#include "../uKzCrypt.h"

#include <cstring>

namespace kz::capi {

/// A CryptoAPI hash handle, destroyed with its scope.
class THashHandle
{
public:
    THashHandle(HCRYPTPROV AProvider, ALG_ID AAlgorithm, HCRYPTKEY AKey = 0)
        : FHash(CryptCreateHash(AProvider, AAlgorithm, AKey))
    {
    }
    explicit THashHandle(HCRYPTHASH AHash) : FHash(AHash) {}
    ~THashHandle()
    {
        if (FHash == 0) return;
        try {
            CryptDestroyHash(FHash);
        } catch (const std::exception&) {
            // Nothing more can be done for a hash that does not go away.
        }
    }
    THashHandle(const THashHandle&) = delete;
    THashHandle& operator=(const THashHandle&) = delete;
    HCRYPTHASH Get() const { return FHash; }

private:
    HCRYPTHASH FHash;
};

/// The UTF-16LE bytes of a text, without terminator.
inline TBytes Utf16Bytes(const String& s)
{
    TBytes bytes(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        bytes[2 * i] = static_cast<Byte>(s[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<Byte>(s[i] >> 8);
    }
    return bytes;
}

/// Bytes read as UTF-16LE characters; an odd last byte is dropped.
inline String FromUtf16Bytes(const Byte* data, std::size_t size)
{
    String s(size / 2, u'\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<Char>(data[2 * i] | (data[2 * i + 1] << 8));
    return s;
}

inline TBytes AnsiBytes(const AnsiString& s)
{
    return TBytes(s.begin(), s.end());
}

/// Bytes as 8-bit text in an encoding.
inline AnsiString EncodeBytes(const void* data, std::size_t size, TKzBinEncoding encoding)
{
    return ToUtf8(TKzNetEncoding::GetEncoding(encoding).EncodeBytesToString(data, size));
}

inline TBytes DecodeText(const String& text, TKzBinEncoding encoding)
{
    return TKzNetEncoding::GetEncoding(encoding).DecodeStringToBytes(text);
}

inline TKzCryptBuffer CopyBuffer(const void* data, std::size_t size)
{
    TKzCryptBuffer buffer(new Byte[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(buffer.get(), data, size);
    return buffer;
}

/// A 32-bit length: the one-piece forms refuse more, where a cut would lose data.
inline LongWord Length32(UInt64 size)
{
    if (size > 0xFFFFFFFFu) throw EArgumentException(SInvalidArgument);
    return static_cast<LongWord>(size);
}

} // namespace kz::capi

namespace kz::capi {

// ---- key formats (Formats.cpp)

/// The DER SubjectPublicKeyInfo of a PUBLICKEYBLOB.
TBytes PublicBlobToDER(const TBytes& ABlob);
/// The DER RSAPrivateKey of a PRIVATEKEYBLOB.
TBytes PrivateBlobToDER(const TBytes& ABlob);
/// The PUBLICKEYBLOB of a DER SubjectPublicKeyInfo; empty when the bytes are not one.
TBytes DERToPublicBlob(const TBytes& ADER);
/// The PRIVATEKEYBLOB of a DER RSAPrivateKey.
TBytes DERToPrivateBlob(const TBytes& ADER);
/// The DER bytes of the first PEM block of a public or a private key; empty when there is none.
TBytes PEMPublicKeyDER(const String& AText);
TBytes PEMPrivateKeyDER(const String& AText);

} // namespace kz::capi
