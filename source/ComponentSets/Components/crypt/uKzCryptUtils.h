#pragma once
// RSA keys between the CryptoAPI key blobs and DER, and DER out of PEM text. The blobs are
// little-endian, DER big-endian. Every error raises Exception with a fixed English text; a
// truncated or malformed input raises and nothing is read past its end.
#include "uKzWinCrypt.h"

#include <kz/base/Base.h>

#include <memory>

namespace kz {

/// A memory stream that reads DER integers and lengths and writes DER backwards: each writer
/// appends content, then length, then tag, and the finished stream is reversed in place.
class KZ_EXPORT TDERStream : public TKzMemoryStream
{
public:
    explicit TDERStream(std::size_t capacity = 16) : TKzMemoryStream(capacity) {}

    /// Consumes bytes while the byte at the position is 0.
    void SkipNulls();
    /// Reads a length (short form, 81 or 82); then drops the zero bytes that start the content,
    /// never more than the length covers. Raises "Invalid Data (too long)" for other forms.
    Word ReadLength();
    /// Reads an INTEGER; its magnitude least significant byte first. Raises when the tag is not
    /// 2 or the length runs past the data.
    TBytes ReadUnsignedInt();
    void WriteLength(Word ALength);
    void WriteUnsignedInt(UInt64 AValue);
    /// Writes `ASize` bytes (least significant first) as they are, zero bytes at the top
    /// included, with a sign byte when the top bit is set. `ASize` must be 1 or more; a content of
    /// more than 65,535 bytes takes the long length form with as many length bytes as it needs.
    void WriteIntBuf(const void* ABuffer, Integer ASize);
};

enum TPEMBlockType : Byte
{
    pemPublicKey,
    pemPrivateKey,
    pemCertificate
};

/// For callers that decode an EC private key structure.
struct TECCPrivateKeyASN1
{
    Integer version = 0;
    TCRYPTOAPI_BLOB privateKey{};
    TCRYPTOAPI_BLOB parameters{};
    TCRYPT_BIT_BLOB publicKey{};
};

KZ_EXPORT void ReverseBytes(void* Buffer, LongWord Count);
KZ_EXPORT void ReverseBytes(TBytes& Bytes);

/// The PEM readers take any bytes: a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE, other text
/// is ANSI, and what does not decode is left out of the armour and Base64 lines without an error.
/// The first block of the type, armour lines included, each line ended by CR LF: from its opening
/// line to the first closing line after it. False (and an empty block) when there is none. Reads
/// from the stream's position.
KZ_EXPORT bool GetPEMBlock(TStream& Stream, TPEMBlockType BlockType, String& Block);
/// The blocks of the type, each decoded by itself, their bytes joined in order (a certificate chain
/// gives its DER certificates one after the other); empty when there is none. A PKCS #8 private key
/// comes back as the RSAPrivateKey inside it, labelled "RSA PRIVATE KEY".
KZ_EXPORT TBytes DecodePEMData(const String& Text, TPEMBlockType BlockType);
KZ_EXPORT TBytes DecodePEMData(TStream& Stream, TPEMBlockType BlockType);
KZ_EXPORT TBytes DecodePEMData(TStream& Stream, TPEMBlockType BlockType, String& BlockLabel);

/// The SubjectPublicKeyInfo of a PUBLICKEYBLOB; the stream is left at its end.
KZ_EXPORT std::unique_ptr<TDERStream> PUBBlobToDER(const TBytes& Blob);
/// The PUBLICKEYBLOB of a SubjectPublicKeyInfo of an RSA key of 1024 bits or more (long-form
/// lengths). A format error raises with `ARaiseError`, else gives an empty result; reading past
/// the end raises in both cases.
KZ_EXPORT TBytes DERToPUBBlob(const TBytes& Bytes, bool ARaiseError);
KZ_EXPORT TBytes DERToPUBBlob(TDERStream& Stream, bool ARaiseError);
/// The PKCS #1 RSAPrivateKey of a PRIVATEKEYBLOB or PVK image; the stream is left at its end.
KZ_EXPORT std::unique_ptr<TDERStream> PrivKeyToDER(const TBytes& Blob);
KZ_EXPORT std::unique_ptr<TDERStream> PrivKeyToDER(TKzMemoryStream& Stream);
/// A PVK image or a bare PRIVATEKEYBLOB of a PKCS #1 RSAPrivateKey.
KZ_EXPORT TBytes DERToPrivKey(const TBytes& Bytes, TKzPrivKeyFormat Format);
KZ_EXPORT TBytes DERToPrivKey(TDERStream& Stream, TKzPrivKeyFormat Format);

} // namespace kz
