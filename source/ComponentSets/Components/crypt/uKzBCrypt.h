#pragma once
// The CNG primitive objects: providers, hashes and HMACs, reference counted and reached by hosts
// through the interfaces of uKzCNG.
#include "uKzCNG.h"

#include <functional>

namespace kz::cng {

/// One CNG algorithm provider, opened on construction and closed with the last reference. A
/// failing open raises EKzBCryptException from the constructor. One thread at a time.
class KZ_EXPORT TKzBCryptProvider : public TInterfaced<IKzBCryptProvider, IKzObject>
{
public:
    /// An empty `AProvider` means "Microsoft Primitive Provider".
    TKzBCryptProvider(const String& AProvider, TKzCryptAlgorithm ACryptAlgorithm, LongWord AFlags);
    ~TKzBCryptProvider() override;

    BCRYPT_ALG_HANDLE GetHandle() override { return FProvider; }
    TKzCryptAlgorithm GetAlgorithm() override { return FAlgorithm; }
    TObject* Implementor() override { return this; }
    const String& GetProviderName() const { return FProviderName; }

protected:
    /// Reads a 4-byte property of the algorithm handle.
    LongWord GetDWordProperty(const char16_t* name);

private:
    String FProviderName;
    TKzCryptAlgorithm FAlgorithm;
    BCRYPT_ALG_HANDLE FProvider = nullptr;
};

/// Digests data with one algorithm. Reusable: every call makes a fresh CNG hash object, so
/// nothing carries from one call to the next. One thread at a time.
class KZ_EXPORT TKzBCryptHash : public TInterfacedExtend<TKzBCryptProvider, IKzBCryptHash>
{
public:
    /// Feeds the data into the CNG hash handle; setting the flag cancels the digest.
    using THashProc = std::function<void(BCRYPT_HASH_HANDLE hash, bool& cancel)>;

    TKzBCryptHash(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm);
    ~TKzBCryptHash() override;

    BCRYPT_ALG_HANDLE GetHandle() override { return TKzBCryptProvider::GetHandle(); }
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptProvider::GetAlgorithm(); }

    TKzBytes HashBuffer(const void* ABuffer, NativeUInt ABufSize) override;
    TKzBytes HashBytes(const TKzBytes& b) override;
    TKzBytes HashString(const String& s, bool AUTF8Encode) override;
    TKzBytes HashString(const std::string& s) override;
    /// Memory streams at position 0 are hashed in place; other streams in pieces of 1 MiB.
    TKzBytes HashStream(TStream& s, bool AResetStreamPos) override;

    /// Runs one digest: creates the hash object, lets `AProc` feed it, finishes it. The hash
    /// object is released in every case. A cancelled digest is empty.
    TKzBytes Hash(const THashProc& AProc);

protected:
    TKzBCryptHash(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, LongWord AFlags);
    /// The HMAC secret; empty for a plain hash.
    TKzBytes FKey;

private:
    // The provider's object and digest lengths never change, so they are read once; the hash
    // object memory is reused by every call.
    LongWord FObjectLength = 0;
    LongWord FDigestLength = 0;
    std::vector<Byte> FHashObject;
};

/// An HMAC: a hash whose provider is opened for HMAC use, with a secret.
class KZ_EXPORT TKzBCryptHMAC : public TKzBCryptHash
{
public:
    /// Raises "No data supplied!" for an empty key before any provider is opened.
    TKzBCryptHMAC(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, const TKzBytes& AKey);
    /// The secret is the password's UTF-8 bytes.
    TKzBCryptHMAC(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, const String& APassword);
};

/// Raises the assertion failure "No data supplied!" when `empty`.
KZ_EXPORT void RequireData(bool empty, const char* file, int line);

} // namespace kz::cng
