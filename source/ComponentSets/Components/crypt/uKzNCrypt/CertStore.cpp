#include "CertRecords.h"
#include "Flags.h"

#include <algorithm>

namespace kz::cng {

TKzCertStoreBase::TKzCertStoreBase(HCERTSTORE AStore, TKzCertStoreType AStoreType)
    : FStoreHandle(AStore), FStoreType(AStoreType)
{
}

TKzCertStoreBase::~TKzCertStoreBase()
{
    try {
        if (FStoreHandle) CertCloseStore(FStoreHandle, CERT_CLOSE_STORE_FORCE_FLAG);
    } catch (const std::exception&) {
    }
}

// ---- enumerator

TKzCertificatesEnumerator::TKzCertificatesEnumerator(TKzCertStore* AStore) : FStore(AStore) {}

void TKzCertificatesEnumerator::SetCurrent(PCCERT_CONTEXT AContext)
{
    FCur2 = nullptr;
    FCur1 = nullptr;
    if (!AContext) return;
    FCur1 = new TKzCertificate(FStore.Get(), AContext);
    FCur2 = Ref<IKzCertificate>(FCur1);
}

void TKzCertificatesEnumerator::First()
{
    SetCurrent(CertEnumCertificatesInStore(FStore->GetStoreHandle(), nullptr));
    FInitialized = true;
}

bool TKzCertificatesEnumerator::MoveNext()
{
    if (!FCur2) {
        First();
        return FCur2 != nullptr;
    }
    try {
        PCCERT_CONTEXT previous = CertDuplicateCertificateContext(FCur1->CertContext(false));
        SetCurrent(CertEnumCertificatesInStore(FStore->GetStoreHandle(), previous));
    } catch (const Exception&) {
        SetCurrent(nullptr);
        return false;
    }
    return FCur2 != nullptr;
}

bool TKzCertificatesEnumerator::Eof()
{
    if (!FInitialized) First();
    return FCur2 == nullptr;
}

void TKzCertificatesEnumerator::Reset()
{
    SetCurrent(nullptr);
    FInitialized = false;
}

// ---- store

TKzCertStore::TKzCertStore(HCERTSTORE AStore, TKzCertStoreType AStoreType)
    : TInterfacedExtend(AStore, AStoreType)
{
}

Ref<IKzCertificateEnumerator> TKzCertStore::GetEnumerator()
{
    return Ref<IKzCertificateEnumerator>(new TKzCertificatesEnumerator(this));
}

bool TKzCertStore::GetCertificates(Ref<IKzCertificates>& Certificates)
{
    Ref<TKzCertificatesEnumerator> enumerator(new TKzCertificatesEnumerator(this));
    enumerator->First();
    Certificates = Ref<IKzCertificates>(enumerator.Get());
    return !enumerator->Eof();
}

Ref<IKzNCryptKeyStore> TKzCertStore::KeyStore()
{
    return Ref<IKzNCryptKeyStore>(SoftwareKeyStore(FStoreType == cstLocalMachine).Get());
}

void TKzCertStore::NameKey(PCCERT_CONTEXT AContext, const Ref<IKzNCryptKey>& AKey)
{
    const String name = AKey->GetKeyName();
    if (name.empty()) return;
    // Later processes find the key by the name in the key-provider information.
    const DWORD keySet = AKey->GetIsMachineKey() ? NCRYPT_MACHINE_KEY_FLAG : 0;
    String provider = MS_KEY_STORAGE_PROVIDER;
    TCRYPT_KEY_PROV_INFO info{
        const_cast<char16_t*>(name.c_str()), provider.data(), 0, NCRYPT_SILENT_FLAG | keySet, 0, nullptr, 0};
    CertSetCertificateContextProperty(AContext, CERT_KEY_PROV_INFO_PROP_ID, CERT_PROP_PERSIST_FLAGS, &info);
}

void TKzCertStore::LinkKey(PCCERT_CONTEXT AContext, const Ref<IKzNCryptKey>& AKey)
{
    const String name = AKey->GetKeyName();
    if (name.empty()) {
        // A key without a name has only its handle, which stays the key object's; the store keeps
        // that object.
        TCERT_KEY_CONTEXT context{sizeof(TCERT_KEY_CONTEXT), AKey->GetHandle(), CERT_NCRYPT_KEY_SPEC};
        CertSetCertificateContextProperty(AContext, CERT_KEY_CONTEXT_PROP_ID,
                                          CERT_STORE_NO_CRYPT_RELEASE_FLAG, &context);
        if (std::find(FLinkedKeys.begin(), FLinkedKeys.end(), AKey) == FLinkedKeys.end())
            FLinkedKeys.push_back(AKey);
        return;
    }
    // The key-provider information came with the certificate (NameKey).
    const DWORD keySet = AKey->GetIsMachineKey() ? NCRYPT_MACHINE_KEY_FLAG : 0;
    // The key context gets a handle of its own, released with the context, so that it stays valid
    // when the key object that made the certificate is gone.
    Ref<TKzNCryptKeyStore> store = SoftwareKeyStore(keySet != 0);
    TCERT_KEY_CONTEXT context{sizeof(TCERT_KEY_CONTEXT),
                              NCryptOpenKey(store->GetHandle(), name.c_str(), 0, keySet),
                              CERT_NCRYPT_KEY_SPEC};
    try {
        CertSetCertificateContextProperty(AContext, CERT_KEY_CONTEXT_PROP_ID, 0, &context);
    } catch (...) {
        NCryptFreeObject(context.hCryptProvOrNCryptKey);
        throw;
    }
}

Ref<IKzCertificate> TKzCertStore::AddCertificateToStore(PCCERT_CONTEXT& AContext,
                                                        const Ref<IKzNCryptKey>& AKey)
{
    // The name of the key goes with the certificate in the one write that stores it, so that a
    // process killed here leaves either both or neither.
    if (AKey) NameKey(AContext, AKey);
    PCCERT_CONTEXT stored = nullptr;
    CertAddCertificateContextToStore(FStoreHandle, AContext, CERT_STORE_ADD_REPLACE_EXISTING, &stored);
    if (!stored) std::swap(stored, AContext);
    Ref<TKzCertificate> certificate(new TKzCertificate(this, stored));
    if (AKey) {
        certificate->SetPrivKey(AKey);
        LinkKey(stored, AKey);
    }
    return Ref<IKzCertificate>(certificate.Get());
}

TKzCertVerificationResults TKzCertStore::VerifyCertificate(const Ref<IKzCertificate>& ARootCert,
                                                           const Ref<IKzCertificate>& ACert)
{
    DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;
    CertVerifySubjectCertificateContext(ACert->CertContext(false), ARootCert->CertContext(false), flags);
    TKzCertVerificationResults results;
    if (flags & CERT_STORE_REVOCATION_FLAG) results.Include(vrRevoked);
    if (flags & CERT_STORE_SIGNATURE_FLAG) results.Include(vrInvalidSignature);
    if (flags & CERT_STORE_TIME_VALIDITY_FLAG) results.Include(vrExpired);
    return results;
}

bool TKzCertStore::VerifyCertificate(const Ref<IKzCertificate>& ARootCert, const Ref<IKzCertificate>& ACert,
                                     bool ACheckRevokation, bool ACheckSignature, bool ACheckValidity)
{
    DWORD flags = (ACheckRevokation ? CERT_STORE_REVOCATION_FLAG : 0) |
                  (ACheckSignature ? CERT_STORE_SIGNATURE_FLAG : 0) |
                  (ACheckValidity ? CERT_STORE_TIME_VALIDITY_FLAG : 0);
    return CertVerifySubjectCertificateContext(ACert->CertContext(false), ARootCert->CertContext(false),
                                               flags);
}

void TKzCertStore::DeleteCertificate(Ref<IKzCertificate>& ACertificate)
{
    // The system releases the context it is given; the certificate object keeps its own.
    CertDeleteCertificateFromStore(ACertificate->CertContext(true));
    ACertificate = nullptr;
}

} // namespace kz::cng
