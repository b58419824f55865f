#include "MessageData.h"

#include "../uKzBCryptH.h"
#include "../uKzNCrypt/Flags.h"

#include <kz/base/Utils.h>

#include <algorithm>

namespace kz::capi {

using namespace sys;
using namespace detail;

namespace {

constexpr Word kSubstituteProviderVersion = 500;

bool IsSha2(TKzHashingAlgorithm AHash)
{
    const Word id = static_cast<Word>(AHash);
    return id == 0x800C || id == 0x800D || id == 0x800E;
}

struct THashHolder
{
    HCRYPTHASH Handle;
    ~THashHolder()
    {
        if (Handle) CryptDestroyHash(Handle);
    }
};

struct TKeyHolder
{
    HCRYPTKEY Handle;
    ~TKeyHolder()
    {
        if (Handle) CryptDestroyKey(Handle);
    }
};

/// A provider component on the certificate's key container of the named provider, switched on;
/// nil when that cannot be had, so the caller goes on with the provider it has.
std::unique_ptr<TKzCSP> ContainerOn(PCCERT_CONTEXT AContext, const String& AProviderName)
{
    try {
        TKeyProvInfo info(AContext);
        if (!info || !info->pwszContainerName) return nullptr;
        auto csp = std::make_unique<TKzCSP>(nullptr);
        csp->SetProviderName(AProviderName);
        csp->SetContainerName(info->pwszContainerName);
        csp->GetOptions().SetMachineContainer((info->dwFlags & CRYPT_MACHINE_KEYSET) != 0);
        csp->GetOptions().SetSilent(true);
        csp->SetActive(true);
        return csp;
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// SHA-2 needs the AES provider type; other hashes go on the store's provider.
String HashingProviderName(TKzCSP& AStoreCSP, TKzHashingAlgorithm AHash)
{
    if (!IsSha2(AHash)) return AStoreCSP.GetProviderName();
    TKzCSP probe(nullptr);
    return probe.DefaultProvider(ptRSA_AES);
}

/// The key-storage name of a hash, for PKCS #1 padding.
const char16_t* StorageHashName(TKzHashingAlgorithm AHash)
{
    switch (static_cast<Word>(AHash)) {
    case 0x8001:
        return u"MD2";
    case 0x8002:
        return u"MD4";
    case 0x8003:
        return u"MD5";
    case 0x8004:
        return u"SHA1";
    case 0x800C:
        return u"SHA256";
    case 0x800D:
        return u"SHA384";
    case 0x800E:
        return u"SHA512";
    default:
        throw Exception(u"The specified hash algorithm is not supported by the SignMessage!");
    }
}

/// A PKCS #1 signature by a key of the key storage, in the system's byte order as CryptSignHash
/// gives it (least significant byte first).
TBytes StorageKeySignature(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE AKey, const void* Source, LongWord ASourceSize,
                           TKzHashingAlgorithm AHash)
{
    const char16_t* hashName = StorageHashName(AHash);
    TProviderHolder hashing{
        CryptAcquireContext(String(), String(), PROV_RSA_AES, CRYPT_VERIFYCONTEXT, false)};
    THashHolder hash{CryptCreateHash(hashing.Handle, static_cast<ALG_ID>(AHash), 0)};
    CryptHashData(hash.Handle, static_cast<const Byte*>(Source), ASourceSize, 0);
    Byte digest[64];
    DWORD digestSize = sizeof digest;
    CryptGetHashParam(hash.Handle, HP_HASHVAL, digest, digestSize);
    TBCRYPT_PKCS1_PADDING_INFO padding{hashName};
    const ULONG flags = cng::NCRYPT_SILENT_FLAG | cng::NCRYPT_PAD_PKCS1_FLAG;
    TBytes signature(NCryptSignHash(AKey, &padding, digest, digestSize, nullptr, 0, flags));
    signature.resize(NCryptSignHash(AKey, &padding, digest, digestSize, signature.data(),
                                    static_cast<ULONG>(signature.size()), flags));
    std::reverse(signature.begin(), signature.end());
    return signature;
}

} // namespace

// ---- raw signatures

AnsiString TKzCustomCertStore::CreateSignature(const void* Source, LongWord ASourceSize,
                                               TKzCertificate* ACert, TKzHashingAlgorithm AHash,
                                               TKzBinEncoding AEncoding, bool AReverse)
{
    TContextHolder context(ContextOf(ACert));
    TAcquiredKey key;
    AcquireKey(context.get(), key);
    // A key of the key storage signs by itself; it has no container for a provider to open.
    if (key.KeySpec == CERT_NCRYPT_KEY_SPEC) {
        TBytes signature = StorageKeySignature(key.Provider, Source, ASourceSize, AHash);
        if (AReverse) KzReverseBuffer(signature.data(), static_cast<LongWord>(signature.size()));
        return EncodeText(signature.data(), static_cast<LongWord>(signature.size()), AEncoding);
    }
    std::unique_ptr<TKzCSP> hashing;
    if (KzGetWindowsVersion() > kSubstituteProviderVersion)
        hashing = ContainerOn(context.get(), HashingProviderName(*FCSP, AHash));
    HCRYPTPROV provider = hashing ? hashing->CRYPTPROV() : static_cast<HCRYPTPROV>(key.Provider);
    THashHolder hash{CryptCreateHash(provider, static_cast<ALG_ID>(AHash), 0)};
    CryptHashData(hash.Handle, static_cast<const Byte*>(Source), ASourceSize, 0);
    DWORD size = 0;
    TKzCryptBuffer signature = CryptSignHash(hash.Handle, key.KeySpec, 0, size);
    if (AReverse) KzReverseBuffer(signature.get(), size);
    return EncodeText(signature.get(), size, AEncoding);
}

AnsiString TKzCustomCertStore::CreateSignature(const AnsiString& ASource, TKzCertificate* ACert,
                                               TKzHashingAlgorithm AHash, TKzBinEncoding AEncoding,
                                               bool AReverse)
{
    return CreateSignature(ASource.data(), static_cast<LongWord>(ASource.size()), ACert, AHash, AEncoding,
                           AReverse);
}

AnsiString TKzCustomCertStore::CreateSignature(const String& ASource, TKzCertificate* ACert,
                                               TKzHashingAlgorithm AHash, TKzBinEncoding AEncoding,
                                               bool AReverse)
{
    TBytes data = Utf16Bytes(ASource);
    return CreateSignature(data.data(), static_cast<LongWord>(data.size()), ACert, AHash, AEncoding,
                           AReverse);
}

bool TKzCustomCertStore::VerifySignature(const void* Source, LongWord ASourceSize,
                                         const AnsiString& ASignature, TKzBinEncoding AEncoding,
                                         TKzCertificate* ACert, TKzHashingAlgorithm AHash)
{
    TKzCertificateList& list = GetCertificates();
    if (list.Count() != 1)
        throw Exception(u"You must first load a certificate which can be used to verfiy the signature!");
    TKzCertificate* cert = list.GetCertificate(0);
    if (ACert && ACert != cert && ACert->GetCertData() != cert->GetCertData()) return false;
    TContextHolder context(ContextOf(cert));
    // SHA-2 is hashed on a provider of the AES type, as signing does.
    std::unique_ptr<TKzCSP> sha2;
    if (IsSha2(AHash) && FCSP->GetProviderType() != ptRSA_AES) {
        sha2 = std::make_unique<TKzCSP>(nullptr);
        sha2->SetProviderName(sha2->DefaultProvider(ptRSA_AES));
        sha2->SetActive(true);
    }
    TKzCSP& csp = sha2 ? *sha2 : *FCSP;
    if (!csp.GetActive()) csp.SetActive(true);
    THashHolder hash{CryptCreateHash(csp.CRYPTPROV(), static_cast<ALG_ID>(AHash), 0)};
    CryptHashData(hash.Handle, static_cast<const Byte*>(Source), ASourceSize, 0);
    TKeyHolder key{CryptImportPublicKeyInfo(csp.CRYPTPROV(), kCertMsgEncoding,
                                            &context->pCertInfo->SubjectPublicKeyInfo)};
    TBytes signature = DecodeText(ASignature, AEncoding);
    return CryptVerifySignature(hash.Handle, signature.data(), static_cast<DWORD>(signature.size()),
                                key.Handle, 0);
}

bool TKzCustomCertStore::VerifySignature(const AnsiString& ASource, const AnsiString& ASignature,
                                         TKzBinEncoding AEncoding, TKzCertificate* ACert,
                                         TKzHashingAlgorithm AHash)
{
    return VerifySignature(ASource.data(), static_cast<LongWord>(ASource.size()), ASignature, AEncoding,
                           ACert, AHash);
}

bool TKzCustomCertStore::VerifySignature(const String& ASource, const String& ASignature,
                                         TKzBinEncoding AEncoding, TKzCertificate* ACert,
                                         TKzHashingAlgorithm AHash)
{
    TBytes data = Utf16Bytes(ASource);
    return VerifySignature(data.data(), static_cast<LongWord>(data.size()), ToUtf8(ASignature), AEncoding,
                           ACert, AHash);
}

// ---- a certificate against its issuer

namespace {

constexpr DWORD kAllChecks =
    CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;

/// The check flags that are still set after the system's verification.
DWORD FailedChecks(TKzCertificate* ARootCert, TKzCertificate* ACert, DWORD AChecks)
{
    TContextHolder subject(ContextOf(ACert));
    TContextHolder issuer(ContextOf(ARootCert));
    DWORD flags = AChecks;
    CertVerifySubjectCertificateContext(subject.get(), issuer.get(), flags);
    // Without a revocation list of the issuer nothing says the certificate was revoked.
    if (flags & CERT_STORE_NO_CRL_FLAG) flags &= ~CERT_STORE_REVOCATION_FLAG;
    return flags & kAllChecks;
}

} // namespace

TKzCertVerificationResults TKzCustomCertStore::VerifyCertificate(TKzCertificate* ARootCert,
                                                                 TKzCertificate* ACert)
{
    const DWORD failed = FailedChecks(ARootCert, ACert, kAllChecks);
    TKzCertVerificationResults results;
    if (failed & CERT_STORE_REVOCATION_FLAG) results.Include(vrRevoked);
    if (failed & CERT_STORE_SIGNATURE_FLAG) results.Include(vrInvalidSignature);
    if (failed & CERT_STORE_TIME_VALIDITY_FLAG) results.Include(vrExpired);
    return results;
}

bool TKzCustomCertStore::VerifyCertificate(TKzCertificate* ARootCert, TKzCertificate* ACert,
                                           const bool ACheckRevokation, const bool ACheckSignature,
                                           const bool ACheckValidity)
{
    DWORD checks = (ACheckRevokation ? CERT_STORE_REVOCATION_FLAG : 0) |
                   (ACheckSignature ? CERT_STORE_SIGNATURE_FLAG : 0) |
                   (ACheckValidity ? CERT_STORE_TIME_VALIDITY_FLAG : 0);
    return FailedChecks(ARootCert, ACert, checks) == 0;
}

// ---- signed messages with a bare key

TKzCryptBuffer TKzCustomCertStore::SignMessageWithKey(const void* Source, LongWord ASourceSize,
                                                      TKzCertificate* ACert, LongWord& DestSize,
                                                      const AnsiString& AHashAlgorithm,
                                                      const AnsiString& ASignAlgorithm)
{
    TContextHolder context(ContextOf(ACert));
    TAcquiredKey key;
    AcquireKey(context.get(), key);
    std::unique_ptr<TKzCSP> substitute;
    if (key.KeySpec != CERT_NCRYPT_KEY_SPEC && KzGetWindowsVersion() > kSubstituteProviderVersion)
        substitute = ContainerOn(context.get(), FCSP->GetProviderName());
    TCRYPT_KEY_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgAndCertEncodingType = kCertMsgEncoding;
    para.hCryptProv = substitute ? substitute->CRYPTPROV() : key.Provider;
    para.dwKeySpec = key.KeySpec;
    para.HashAlgorithm.pszObjId = const_cast<char*>(AHashAlgorithm.c_str());
    para.PubKeyAlgorithm.pszObjId = const_cast<char*>(ASignAlgorithm.c_str());
    DWORD size = 0;
    TKzCryptBuffer blob = CryptSignMessageWithKey(&para, static_cast<const Byte*>(Source), ASourceSize, size);
    DestSize = size;
    return blob;
}

AnsiString TKzCustomCertStore::SignMessageWithKey(const AnsiString& ASource, TKzCertificate* ACert,
                                                  const AnsiString& AHashAlgorithm,
                                                  const AnsiString& ASignAlgorithm, TKzBinEncoding AEncoding)
{
    LongWord size = 0;
    TKzCryptBuffer blob = SignMessageWithKey(ASource.data(), static_cast<LongWord>(ASource.size()), ACert,
                                             size, AHashAlgorithm, ASignAlgorithm);
    return EncodeText(blob.get(), size, AEncoding);
}

AnsiString TKzCustomCertStore::SignMessageWithKey(const String& ASource, TKzCertificate* ACert,
                                                  const AnsiString& AHashAlgorithm,
                                                  const AnsiString& ASignAlgorithm, TKzBinEncoding AEncoding)
{
    TBytes data = MarkedUtf8(ASource);
    LongWord size = 0;
    TKzCryptBuffer blob = SignMessageWithKey(data.data(), static_cast<LongWord>(data.size()), ACert, size,
                                             AHashAlgorithm, ASignAlgorithm);
    return EncodeText(blob.get(), size, AEncoding);
}

} // namespace kz::capi
