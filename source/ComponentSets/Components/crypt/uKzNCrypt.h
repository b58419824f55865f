#pragma once
// Persisted keys of a CNG key storage provider and the provider that keeps them, reached by hosts
// through IKzNCryptKey and IKzNCryptKeyStore.
#include "uKzCNG.h"
#include "uKzNCryptH.h"

namespace kz::cng {

class TKzNCryptKeyStore;

/// One key in a key storage provider. It holds its store, so the provider outlives every key.
/// A key known by name opens itself on its first handle-using call. One thread at a time.
class KZ_EXPORT TKzNCryptKey : public TInterfaced<IKzNCryptKey, IKzObject>
{
public:
    /// A key from enumeration; takes ownership of the record (freed with NCryptFreeBuffer).
    TKzNCryptKey(TKzNCryptKeyStore* AStore, PNCryptKeyName AKeyInfo);
    /// A key from a handle; takes ownership of the handle and reads its name and algorithm.
    TKzNCryptKey(TKzNCryptKeyStore* AStore, NativeUInt AKeyHandle);
    ~TKzNCryptKey() override;

    NativeUInt GetHandle() override;
    String GetKeyName() override;
    TKzCryptAlgorithm GetAlgorithm() override;
    Cardinal GetLegacyId() override { return FKeyInfo->dwLegacyKeySpec; }
    bool GetIsMachineKey() override;
    Cardinal GetKeyBitLen() override;
    TKzBytes DeriveKey_PBKDF2(Integer AIterationCount, TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes DeriveKey_PBKDF2(const TKzBytes& ASalt, Integer AIterationCount,
                              TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes DeriveKey_CAPI(TKzCryptAlgorithm ATargetCipher, TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes SignHash(const TKzBytes& AHashDigest, TKzCryptAlgorithm AHashAlgorith) override;
    TKzBytes ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat) override;
    String ToPEM(TKzCryptASymKeyType AExportType) override;
    TObject* Implementor() override { return this; }

    /// Runs the key's own derivation with the parameters; the two algorithms are not consulted.
    TKzBytes DeriveKey(TKzCryptAlgorithm ADerivationAlgorithm, TKzCryptAlgorithm AHashAlgorithm,
                       PNCryptBufferDesc AParameters, Cardinal AFlags);

private:
    /// The blob type of a CNG or CryptoAPI export; raises for what the algorithm cannot give.
    const char16_t* BlobType(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat);
    TKzBytes Export(const char16_t* ABlobType);
    TKzBytes ToDER(TKzCryptASymKeyType AExportType);

    Ref<TKzNCryptKeyStore> FStore;
    NativeUInt FHandle = 0;
    PNCryptKeyName FKeyInfo = nullptr;
    bool FIsNCryptKeyInfo = false;
    TKzBytes FAlgId;
    TKzBytes FName;
};

/// One key storage provider, opened on construction and closed with the last reference (every
/// key holds one). Generated and imported keys are named "K" and a number, starting from the
/// local time in milliseconds since 30 December 1899; when that name is taken the number moves
/// on until a free one is found, so keys made in the same millisecond, in this process or
/// another, get names of their own. One thread at a time.
class KZ_EXPORT TKzNCryptKeyStore : public TInterfaced<IKzNCryptKeyStore, IKzObject>
{
public:
    /// An empty name means "Microsoft Software Key Storage Provider".
    TKzNCryptKeyStore(const String& AKeyStoreName, bool AIsMachineKeyStore);
    ~TKzNCryptKeyStore() override;

    NativeUInt GetHandle() override { return FHandle; }
    Ref<IKzNCryptKey> FindKey(const String& AKeyName) override;
    Ref<IKzNCryptKey> OpenKey(const String& AKeyName) override;
    Ref<IKzNCryptKey> OpenKey(NativeUInt AKeyHandle) override;
    Ref<IKzNCryptKey> ImportOpaqueKey(const TKzBytes& AKeyData) override;
    Ref<IKzNCryptKey> ImportKey(TKzCryptAlgorithm AAlgorithm, TKzCryptASymKeyFormat AKeyDataFormat,
                                const TKzBytes& AKeyData) override;
    Ref<IKzNCryptKey> GenerateKey(TKzCryptAlgorithm AAlgorithm, Cardinal AKeyBitLen,
                                  bool AExportable) override;
    TObject* Implementor() override { return this; }

    const String& GetKeyStoreName() const { return FKeyStoreName; }
    bool GetIsMachineKeyStore() const { return FIsMachineKeyStore; }

private:
    /// 0x20 for the machine's key set, else 0.
    ULONG MachineFlag() const;
    NativeUInt ImportNamed(TKzCryptAlgorithm AAlgorithm, const char16_t* ABlobType, const TKzBytes& ABlob);

    String FKeyStoreName;
    bool FIsMachineKeyStore;
    NativeUInt FHandle = 0;
};

/// The number a generated key name starts from: the local time in whole milliseconds since
/// 30 December 1899, but never below one past the last number this process handed out.
KZ_EXPORT Int64 NextKeyNumber();

} // namespace kz::cng
