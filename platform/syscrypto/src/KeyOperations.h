#pragma once
// The operations behind the exported key functions, one family each: symmetric keys, key pairs, secrets.

#include "Objects.h"

#include <span>

namespace kz::cng {

/// Copies `bytes` out, or reports their size when `out` is null. Output too small: STATUS_BUFFER_TOO_SMALL.
NTSTATUS ReturnBytes(std::span<const uint8_t> bytes, PUCHAR out, ULONG cbOut, ULONG* pcbResult);

/// The caller's key object buffer: none at all, or at least the advertised object length.
NTSTATUS CheckKeyObjectBuffer(PUCHAR pbKeyObject, ULONG cbKeyObject);

/// True when `bits` is one of the key lengths the row offers.
bool IsOfferedKeyLength(const AlgorithmInfo& info, ULONG bits);

NTSTATUS SymmetricCrypt(KeyObject& key, bool encrypt, const UCHAR* in, ULONG cbIn, void* paddingInfo,
                        PUCHAR iv, ULONG cbIV, PUCHAR out, ULONG cbOut, ULONG* pcbResult, ULONG flags);
NTSTATUS ExportSymmetric(const KeyObject& key, LPCWSTR blobType, SecureBytes& blob);

NTSTATUS AsymmetricCrypt(KeyObject& key, bool encrypt, const UCHAR* in, ULONG cbIn, void* paddingInfo,
                         PUCHAR out, ULONG cbOut, ULONG* pcbResult, ULONG flags);
NTSTATUS ExportKeyPair(const KeyObject& key, LPCWSTR blobType, SecureBytes& blob);
/// Reads a key-pair blob of the algorithm into `key`.
NTSTATUS ImportKeyPairBlob(KeyObject& key, LPCWSTR blobType, std::span<const uint8_t> blob);
/// Makes the key material of a key pair whose length (and curve) is set.
NTSTATUS GenerateKeyPairMaterial(KeyObject& key);

/// Chooses the curve of generic elliptic-curve keys by its system name (with terminator); false for a
/// curve that is not offered.
bool ChooseCurve(AlgorithmObject& algorithm, std::span<const UCHAR> value);

/// The OpenSSL digest named by a zero-terminated hash identifier, or null.
const EVP_MD* DigestNamed(LPCWSTR name);

} // namespace kz::cng
