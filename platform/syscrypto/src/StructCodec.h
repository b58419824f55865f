#pragma once
// The object encoder and decoder behind CryptEncodeObjectEx and CryptDecodeObjectEx: one encoder and one
// decoder per structure type, shared with the certificate signing, chain and query functions.

#include "CertInfo.h"
#include "Der.h"
#include "WinEncode.h"

#include <span>

namespace kz::cng::codec {

using Bytes = std::vector<uint8_t>;

/// The structure type of a numbered or dotted `lpszStructType` in one value; 0 for none known.
uintptr_t StructTypeOf(LPCSTR lpszStructType);

/// The DER of a structure. Fails (cert::Error) with CRYPT_E_BAD_ENCODE or a more specific code for a
/// structure it cannot encode, and with ERROR_FILE_NOT_FOUND for a type without an encoder.
Bytes Encode(uintptr_t type, const void* structInfo);

/// Where a decoder lays out its record and the data the record points to: measured without a buffer,
/// then placed in the caller's.
using Layout = cert::Arena;

/// Decodes `data` as `type` into `layout`, the record first. False for a malformed encoding; fails with
/// ERROR_FILE_NOT_FOUND for a type without a decoder.
bool Decode(uintptr_t type, std::span<const uint8_t> data, DWORD flags, Layout& layout);

// Pieces that the signing and chain functions share.
Bytes EncodeAlgorithm(const CRYPT_ALGORITHM_IDENTIFIER& algorithm);
Bytes EncodePublicKeyInfo(const CERT_PUBLIC_KEY_INFO& info);
/// A PUBLICKEYBLOB of an RSA key as RSAPublicKey.
Bytes EncodeRsaPublicKeyBlob(std::span<const uint8_t> blob);
/// The big-endian content of an INTEGER from CryptoAPI's little-endian two's complement.
Bytes IntegerContent(const CRYPT_INTEGER_BLOB& littleEndian);

} // namespace kz::cng::codec

namespace kz::cng::cert {

// The readers of the certificate decoder, shared with the structure decoders. Each copies what it reads
// into the arena and answers false for a malformed element.
CRYPTOAPI_BLOB BlobOf(Arena& arena, std::span<const uint8_t> bytes);
bool ReadAlgorithm(const der::Tlv& tlv, Arena& arena, CRYPT_ALGORITHM_IDENTIFIER& out);
bool ReadBitString(const der::Tlv& tlv, Arena& arena, CRYPT_BIT_BLOB& out);
bool ReadTime(const der::Tlv& tlv, FILETIME& out);
/// A SEQUENCE OF Extension, given whole.
bool ReadExtensionList(std::span<const uint8_t> sequence, Arena& arena, DWORD& count, CERT_EXTENSION*& list);

} // namespace kz::cng::cert
