#include "../uKzBCrypt.h"
#include "../uKzCertCommon/Pem.h"
#include "CertRecords.h"

#include <kz/rtl/Streams.h>
#include <kz/rtl/System.h>

#include <cstring>

namespace kz::cng {

namespace {

constexpr DWORD kAcquireFlags = CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG | CRYPT_ACQUIRE_SILENT_FLAG;
constexpr DWORD kSignatureNoReversal = 8;
/// Export, plaintext export, archiving and plaintext archiving.
constexpr LongWord kPfxExportPolicy = 15;

/// The key-provider information of a context; empty when it has none.
struct TProvInfo
{
    TKzCryptBuffer Buffer;
    const TCRYPT_KEY_PROV_INFO* Get() const
    {
        return reinterpret_cast<const TCRYPT_KEY_PROV_INFO*>(Buffer.get());
    }
};

TProvInfo ReadProvInfo(PCCERT_CONTEXT context)
{
    DWORD size = 0;
    return {CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, size)};
}

/// A handle-sized property value; 0 when the context lacks it.
NativeUInt HandleProperty(PCCERT_CONTEXT context, DWORD id)
{
    NativeUInt handle = 0;
    const DWORD size = CertGetCertificateContextProperty(context, id, nullptr, 0);
    if (size == sizeof handle) CertGetCertificateContextProperty(context, id, &handle, sizeof handle);
    return handle;
}

/// Copies a key of a CryptoAPI provider into the software key storage provider.
Ref<IKzNCryptKey> ImportCapiKey(HCRYPTPROV provider, DWORD spec, bool machine)
{
    const HCRYPTKEY key = CryptGetUserKey(provider, spec);
    if (key == 0) return nullptr;
    struct TKeyGuard
    {
        HCRYPTKEY h;
        ~TKeyGuard()
        {
            try {
                CryptDestroyKey(h);
            } catch (const std::exception&) {
            }
        }
    } guard{key};
    DWORD size = 0;
    CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, size);
    TKzBytes blob = TKzBytes::Create(size);
    CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.GetBuffer(), size);
    blob.SetSize(size);
    return SoftwareKeyStore(machine)->ImportKey(calgRSA, cakfCSP, blob);
}

/// The codes that say the key the certificate names is not there (any more): no key, not an error.
bool IsMissingKey(Integer ACode)
{
    constexpr LongWord kBadKeyset = 0x80090016, kNotFound = 0x80090011, kNoKey = 0x8009000D;
    const LongWord code = static_cast<LongWord>(ACode);
    return code == kBadKeyset || code == kNotFound || code == kNoKey;
}

} // namespace

Ref<TKzNCryptKeyStore> SoftwareKeyStore(bool AMachine)
{
    return Ref<TKzNCryptKeyStore>(new TKzNCryptKeyStore(u"", AMachine));
}

TKzCertificate& CertificateOf(const Ref<IKzCertificate>& ACertificate)
{
    KZ_ASSERT(ACertificate, u"No certificate given");
    auto* object = dynamic_cast<TKzCertificate*>(ACertificate.Get());
    KZ_ASSERT(object != nullptr, u"Not a certificate of a key-storage store");
    return *object;
}

TKzCertificate::TKzCertificate(TKzCertStore* AStore, PCCERT_CONTEXT AContext)
    : TInterfacedExtend(TKzBytes()), FStore(AStore), FContext(AContext)
{
}

TKzCertificate::~TKzCertificate()
{
    FPrivKey = nullptr;
    try {
        if (FContext) CertFreeCertificateContext(FContext);
    } catch (const std::exception&) {
    }
}

PCERT_INFO TKzCertificate::CertInfo()
{
    return FContext->pCertInfo;
}

TBytes TKzCertificate::Encoded() const
{
    return TBytes(FContext->pbCertEncoded, FContext->pbCertEncoded + FContext->cbCertEncoded);
}

PCCERT_CONTEXT TKzCertificate::CertContext(bool ADuplicate)
{
    if (ADuplicate && FContext) return CertDuplicateCertificateContext(FContext);
    return FContext;
}

String TKzCertificate::GetFriendlyName()
{
    DWORD size = 0;
    TKzCryptBuffer value = CertGetCertificateContextProperty(FContext, CERT_FRIENDLY_NAME_PROP_ID, size);
    if (!value) return {};
    String name(size / 2, u'\0');
    std::memcpy(name.data(), value.get(), name.size() * 2);
    return name;
}

void TKzCertificate::SetFriendlyName(const String& AValue)
{
    TCRYPTOAPI_BLOB blob{static_cast<DWORD>(AValue.size() * 2),
                         reinterpret_cast<Byte*>(const_cast<char16_t*>(AValue.data()))};
    CertSetCertificateContextProperty(FContext, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
}

TKzBytes TKzCertificate::GetThumbPrint()
{
    return GetFingerprint(calgSHA1);
}

TKzBytes TKzCertificate::GetFingerprint(TKzCryptAlgorithm AHashAlgorithm)
{
    return Digest(AHashAlgorithm, FContext->pbCertEncoded, FContext->cbCertEncoded);
}

String TKzCertificate::GetFingerprint(TKzCryptAlgorithm AHashAlgorithm, TKzBinEncoding AEncoding)
{
    String text = GetFingerprint(AHashAlgorithm).Encode(AEncoding);
    if (AEncoding == TKzBinEncoding::beBase64 || AEncoding == TKzBinEncoding::beBase64Lines)
        while (!text.empty() && text.back() == u'=')
            text.pop_back();
    return text;
}

TKzBytes TKzCertificate::GetSignature()
{
    Ref<IKzMemoryBuffer> decoded =
        CryptDecodeObjectEx(X509_ASN_ENCODING, X509_CERT, FContext->pbCertEncoded, FContext->cbCertEncoded,
                            kSignatureNoReversal, nullptr);
    KZ_ASSERT(decoded && decoded->GetSize() >= sizeof(TCERT_SIGNED_CONTENT_INFO), u"No signed content");
    const auto* signed_ = static_cast<const TCERT_SIGNED_CONTENT_INFO*>(decoded->GetMemory());
    return TKzBytes::Create(signed_->Signature.pbData, signed_->Signature.cbData);
}

Integer TKzCertificate::GetUsages(TKzCertificateUsages& AUsages)
{
    Integer count = 0;
    PCCERT_CONTEXT contexts[1] = {FContext};
    const TObjIds oids = CertGetValidUsages(1, contexts, count);
    AUsages.clear();
    if (count == -1) {
        AUsages.push_back({"-1", u"<All>"});
        return count;
    }
    for (const std::string& oid : oids) {
        PCCRYPT_OID_INFO info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, oid.c_str(), 0);
        const String name = info && info->pwszName ? String(reinterpret_cast<const char16_t*>(info->pwszName))
                                                   : FromUtf8(oid);
        AUsages.push_back({oid, name});
    }
    return count;
}

String TKzCertificate::Usages()
{
    TKzCertificateUsages usages;
    GetUsages(usages);
    String text;
    for (std::size_t i = 0; i < usages.size(); ++i)
        text += (i ? u"," : u"") + usages[i].Name;
    return text;
}

TKzBytes TKzCertificate::ToBytes(TKzCertificateExportType AExportType)
{
    switch (AExportType) {
    case expCert:
        return TKzBytes::Create(FContext->pbCertEncoded, FContext->cbCertEncoded);
    case expPublicKey:
        return GetSubjectPublicKey();
    default:
        return GetPrivKey(true)->ToBytes(caktPrivate, cakfCNG);
    }
}

String TKzCertificate::ToPEM(TKzCertificateExportType AExportType)
{
    switch (AExportType) {
    case expCert:
        return FromUtf8(certcommon::Armour("CERTIFICATE", Encoded()));
    case expPublicKey:
        return FromUtf8(certcommon::Armour("PUBLIC KEY", GetSubjectPublicKey().ToArray()));
    default:
        return GetPrivKey(true)->ToPEM(caktPrivate);
    }
}

void TKzCertificate::SaveToStream(TStream& AStream, TKzCertificateEncoding AEncoding)
{
    if (AEncoding == ceDER) {
        AStream.WriteBuffer(FContext->pbCertEncoded, FContext->cbCertEncoded);
        return;
    }
    const std::string text = certcommon::Armour("CERTIFICATE", Encoded());
    AStream.WriteBuffer(text.data(), text.size());
}

void TKzCertificate::SaveToFile(const String& AFileName, TKzCertificateEncoding AEncoding)
{
    // The bytes are complete before the file is touched, and replace it in one step.
    TMemoryStream bytes;
    SaveToStream(bytes, AEncoding);
    WriteFileAtomic(AFileName, bytes.GetMemory(), static_cast<std::size_t>(bytes.GetSize()));
}

bool TKzCertificate::HasAssociatedPrivateKey()
{
    return GetPrivKey(false) != nullptr;
}

Ref<IKzNCryptKey> TKzCertificate::GetPrivKey(bool ARaiseWhenNotFound)
{
    if (FPrivKey) return FPrivKey;
    if (!FContext) {
        if (ARaiseWhenNotFound) throw Exception(u"This certificate was not opened from a Certificate Store!");
        return nullptr;
    }
    try {
        FPrivKey = AcquiredKey();
    } catch (const EKzCryptException& e) {
        if (!IsMissingKey(e.ErrorCode())) throw;
    } catch (const EKzNCryptException& e) {
        if (!IsMissingKey(e.ErrorCode())) throw;
    }
    if (!FPrivKey) {
        try {
            FPrivKey = FallbackKey();
        } catch (const Exception&) {
            FPrivKey = nullptr;
        }
    }
    if (!FPrivKey && ARaiseWhenNotFound)
        throw Exception(u"The certificate has no private key, or the private key could not be accessed.");
    return FPrivKey;
}

Ref<IKzNCryptKey> TKzCertificate::AcquiredKey()
{
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE handle = 0;
    DWORD spec = 0;
    BOOL callerFrees = 0;
    if (!CryptAcquireCertificatePrivateKey(FContext, kAcquireFlags, handle, spec, callerFrees))
        return nullptr;
    KZ_ASSERT(handle != 0, u"No key handle");
    const bool machine = FStore->GetStoreType() == cstLocalMachine;
    TProvInfo info = ReadProvInfo(FContext);
    // Information of provider type 0 names a key storage provider; any other type a CryptoAPI
    // container, whose key the system hands out as a copy in the software key storage provider.
    const bool namesStorage = info.Buffer && info.Get()->dwProvType == 0 && info.Get()->pwszProvName;
    const String provider =
        namesStorage ? String(reinterpret_cast<const char16_t*>(info.Get()->pwszProvName)) : String();
    if (spec == CERT_NCRYPT_KEY_SPEC) {
        Ref<TKzNCryptKeyStore> store(new TKzNCryptKeyStore(provider, machine));
        return callerFrees ? store->OpenKey(handle) : store->OpenBorrowedKey(handle);
    }
    struct TReleaseProvider
    {
        HCRYPTPROV h;
        bool release;
        ~TReleaseProvider()
        {
            try {
                if (release) CryptReleaseContext(h);
            } catch (const std::exception&) {
            }
        }
    } guard{handle, callerFrees != 0};
    return ImportCapiKey(handle, spec, machine);
}

Ref<IKzNCryptKey> TKzCertificate::FallbackKey()
{
    const bool machine = FStore->GetStoreType() == cstLocalMachine;
    const NativeUInt handle = HandleProperty(FContext, CERT_NCRYPT_KEY_HANDLE_PROP_ID);
    if (handle == 0) {
        const NativeUInt provider = HandleProperty(FContext, CERT_KEY_PROV_HANDLE_PROP_ID);
        return provider != 0 ? ImportCapiKey(provider, AT_KEYEXCHANGE, machine) : nullptr;
    }
    if (FStore->GetStoreType() == cstPFX) {
        LongWord policy = kPfxExportPolicy;
        NCryptSetProperty(handle, u"Export Policy", reinterpret_cast<PUCHAR>(&policy), sizeof policy, 0);
    }
    // The handle stays the context's: the key must not free it.
    return SoftwareKeyStore(machine)->OpenBorrowedKey(handle);
}

} // namespace kz::cng
