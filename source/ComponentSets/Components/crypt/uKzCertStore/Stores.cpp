#include "../uKzCertStore.h"
#include "../uKzCryptUtils.h"
#include "SysCert.h"

#include <kz/base/Utils.h>

#include <algorithm>

namespace kz::capi {

using namespace sys;

namespace {

const char16_t* const SDefaultProvider = u"(Default)";
constexpr std::size_t kPvkHeaderSize = 24;

struct TStoreFlag
{
    bool TKzCustomCertStoreOptions::*Field;
    LongWord Flag;
};
constexpr TStoreFlag kStoreFlags[] = {
    {&TKzCustomCertStoreOptions::FCERT_STORE_ENUM_ARCHIVED_FLAG, 0x200},
    {&TKzCustomCertStoreOptions::FCERT_STORE_BACKUP_RESTORE_FLAG, 0x800},
    {&TKzCustomCertStoreOptions::FCERT_STORE_CREATE_NEW_FLAG, 0x2000},
    {&TKzCustomCertStoreOptions::FCERT_STORE_OPEN_EXISTING_FLAG, 0x4000},
    {&TKzCustomCertStoreOptions::FCERT_STORE_READONLY_FLAG, 0x8000},
};

bool StartsWith(const String& s, const String& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---- options

const TClassInfo& TKzCustomCertStoreOptions::StaticClassInfo()
{
    using C = TKzCustomCertStoreOptions;
    static const TClassInfo info = TClassInfo::Make<C, TPersistent>(
        u"TKzCustomCertStoreOptions",
        {
            BooleanProperty<C>(u"IncludeArchivedCertifates", &C::FCERT_STORE_ENUM_ARCHIVED_FLAG,
                               &C::FCERT_STORE_ENUM_ARCHIVED_FLAG),
            BooleanProperty<C>(u"Backup_Restore", &C::FCERT_STORE_BACKUP_RESTORE_FLAG,
                               &C::FCERT_STORE_BACKUP_RESTORE_FLAG),
            BooleanProperty<C>(u"CreateNew", &C::FCERT_STORE_CREATE_NEW_FLAG,
                               &C::FCERT_STORE_CREATE_NEW_FLAG),
            BooleanProperty<C>(u"OpenExisting", &C::FCERT_STORE_OPEN_EXISTING_FLAG,
                               &C::FCERT_STORE_OPEN_EXISTING_FLAG),
            BooleanProperty<C>(u"ReadOnly", &C::FCERT_STORE_READONLY_FLAG, &C::FCERT_STORE_READONLY_FLAG),
        });
    return info;
}

const TClassInfo& TKzMemoryCertStoreOptions::StaticClassInfo()
{
    static const TClassInfo info = TClassInfo::Make<TKzMemoryCertStoreOptions, TKzCustomCertStoreOptions>(
        u"TKzMemoryCertStoreOptions", {});
    return info;
}

void TKzCustomCertStoreOptions::Assign(const TPersistent* ASource)
{
    if (auto* source = dynamic_cast<const TKzCustomCertStoreOptions*>(ASource)) {
        SetFlags(source->GetFlags());
        return;
    }
    TPersistent::Assign(ASource);
}

LongWord TKzCustomCertStoreOptions::GetFlags() const
{
    LongWord flags = 0;
    for (const TStoreFlag& f : kStoreFlags)
        if (this->*f.Field) flags |= f.Flag;
    return flags;
}

void TKzCustomCertStoreOptions::SetFlags(LongWord AFlags)
{
    for (const TStoreFlag& f : kStoreFlags)
        this->*f.Field = (AFlags & f.Flag) != 0;
}

// ---- the store base

TKzCustomCertStore::TKzCustomCertStore(TComponent* AOwner) : TComponent(AOwner), FCSP(new TKzCSP(this))
{
    const String preferred = KzGetWindowsVersion() == 500 ? SBaseProvider : SEnhancedProvider;
    FCSP->SetProviderName(String());
    TKzCSPProviderList& providers = FCSP->GetProviderList();
    for (Integer i = 0; i < providers.Count(); ++i)
        if (StartsWith(providers.GetItem(i)->ProviderName(), preferred)) {
            FCSP->SetProviderName(providers.GetItem(i)->ProviderName());
            break;
        }
    if (FCSP->GetProviderName() == SDefaultProvider)
        for (Integer i = 0; i < providers.Count(); ++i)
            if (providers.GetItem(i)->ProviderType() == ptRSA_AES) {
                FCSP->SetProviderName(providers.GetItem(i)->ProviderName());
                break;
            }
    if (FCSP->GetProviderName() == SDefaultProvider) FCSP->SetProviderName(FCSP->DefaultProvider(ptRSA_FULL));
}

TKzCustomCertStore::~TKzCustomCertStore()
{
    FCertificates.reset();
    if (FStore) TKzCustomCertStore::CloseStore();
    // The provider components are owned components; the component's own destructor frees them.
}

const TClassInfo& TKzCustomCertStore::StaticClassInfo()
{
    using C = TKzCustomCertStore;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzCustomCertStore", {
                                   BooleanProperty<C>(u"Active", &C::GetActive, &C::SetActive),
                               });
    return info;
}

void TKzCustomCertStore::SetActive(bool Value)
{
    if (Value && !FStore) {
        InitializeCSP();
        OpenStore();
    } else if (!Value && FStore) {
        CloseStore();
    }
}

void TKzCustomCertStore::CloseStore()
{
    FCertificates.reset();
    if (FStore) CertCloseStore(FStore, CERT_CLOSE_STORE_FORCE_FLAG);
    FStore = nullptr;
}

TKzCertificateList& TKzCustomCertStore::GetCertificates()
{
    if (!FStore) throw Exception(u"The GetCertificates can only be determined when the CertStore is active!");
    if (!FCertificates) {
        auto list = std::make_unique<TKzCertificateList>();
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(FStore, nullptr); c;
             c = CertEnumCertificatesInStore(FStore, c))
            list->Add(std::make_unique<TKzCertificate>(this, c));
        FCertificates = std::move(list);
    }
    return *FCertificates;
}

namespace {

/// The certificate and the optional key blob of an added certificate's input.
struct TCertificateInput
{
    TBytes Certificate;
    TBytes KeyBlob;
};

TCertificateInput ReadCertificateInput(TStream& AStream)
{
    TCertificateInput input;
    Int64 p = AStream.GetPosition();
    char head[10] = {};
    Integer got = static_cast<Integer>(AStream.Read(head, sizeof(head)));
    if (got == 10 && std::string(head, 10) == "-----BEGIN") {
        AStream.SetPosition(p);
        input.Certificate = DecodePEMData(AStream, pemCertificate);
        if (input.Certificate.empty()) throw Exception(u"The PEM file contains no certificate data");
        AStream.SetPosition(p);
        TBytes keyDer = DecodePEMData(AStream, pemPrivateKey);
        // Key containers here hold RSA keys: an EC key, in its own block or in PKCS #8 (whose
        // ECPrivateKey starts with version 1), is refused before anything is added.
        AStream.SetPosition(p);
        const TBytes rest = AStream.ReadBytesExact(AStream.GetSize() - p);
        const bool ecBlock =
            std::string(rest.begin(), rest.end()).find("-----BEGIN EC PRIVATE KEY-----") != std::string::npos;
        const Byte kVersionOne[] = {0x02, 0x01, 0x01};
        const bool ecPkcs8 =
            keyDer.size() > 8 && std::search(keyDer.begin(), keyDer.begin() + 8, std::begin(kVersionOne),
                                             std::end(kVersionOne)) != keyDer.begin() + 8;
        if (ecBlock || ecPkcs8) {
            KzWipeMemory(keyDer.data(), keyDer.size());
            throw Exception(
                ecBlock ? u"The EC PRIVATE KEY block cannot be imported: key containers hold RSA keys only!"
                        : u"The PRIVATE KEY block holds an EC key, which cannot be imported: key "
                          u"containers hold RSA keys only!");
        }
        if (!keyDer.empty()) {
            TBytes pvk = DERToPrivKey(keyDer, pkfPVK);
            KzWipeMemory(keyDer.data(), keyDer.size());
            input.KeyBlob.assign(pvk.begin() + kPvkHeaderSize, pvk.end());
            KzWipeMemory(pvk.data(), pvk.size());
        }
        return input;
    }
    AStream.SetPosition(p);
    Int64 rest = AStream.GetSize() - p;
    if (rest <= 0) throw Exception(u"No certificate data provided!");
    input.Certificate.resize(static_cast<std::size_t>(rest));
    AStream.ReadBuffer(input.Certificate.data(), input.Certificate.size());
    return input;
}

} // namespace

TKzCertificate* TKzCustomCertStore::AddCertificate(TStream& AStream, const bool AExportableKey)
{
    if (!FStore) throw Exception(u"The AddCertificate can only be executed when the CertStore is active!");
    GetCertificates();
    std::unique_ptr<TKzStringStream> text;
    TStream* source = &AStream;
    Int64 start = AStream.GetPosition();
    LongWord codePage = KzGetCodePage(AStream);
    AStream.SetPosition(start);
    if (codePage == 1200 || codePage == 65001) {
        text = std::make_unique<TKzStringStream>(0);
        text->LoadFromStream(AStream, false, true, true, -1);
        text->SetPosition(0);
        source = text.get();
    }
    TCertificateInput input = ReadCertificateInput(*source);
    // The key goes into its container first and is named on the certificate before the one write
    // that stores both: a process ended midway leaves no certificate without its key.
    TContextHolder made(CertCreateCertificateContext(kCertEncoding, input.Certificate.data(),
                                                     static_cast<DWORD>(input.Certificate.size())));
    if (!input.KeyBlob.empty()) {
        TKzCSP& csp = KeyContainerForNewKey();
        csp.ImportKey(input.KeyBlob,
                      AExportableKey ? TKzKeyImportOptions{kiExportable} : TKzKeyImportOptions{}, nullptr);
        AddPrivateKey(made.get(), csp);
    }
    PCCERT_CONTEXT added = nullptr;
    CertAddCertificateContextToStore(FStore, made.get(), CERT_STORE_ADD_REPLACE_EXISTING, &added);
    TContextHolder holder(added);
    TKzCertificate* cert = FCertificates->Add(std::make_unique<TKzCertificate>(this, added));
    if (!input.KeyBlob.empty()) {
        cert->SetPrivateKey(input.KeyBlob);
        KzWipeMemory(input.KeyBlob.data(), input.KeyBlob.size());
    }
    return cert;
}

TKzCertificate* TKzCustomCertStore::AddCertificate(const AnsiString& ACertData)
{
    TKzStringStream text(ACertData, 0);
    return AddCertificate(text, true);
}

TKzCertificate* TKzCustomCertStore::AddCertificate(const AnsiString& ACertData,
                                                   const AnsiString& APrivKeyData, const bool AExportableKey)
{
    TKzStringStream text(ACertData + APrivKeyData, 0);
    return AddCertificate(text, AExportableKey);
}

TKzCertificate* TKzCustomCertStore::AddCertificate(const String& AFileName, Word Mode,
                                                   const bool AExportableKey)
{
    TFileStream file(AFileName, Mode);
    return AddCertificate(file, AExportableKey);
}

void TKzCustomCertStore::DeleteCertificate(TKzCertificate* ACertificate)
{
    PCCERT_CONTEXT context = nullptr;
    if (ACertificate->GetStore()) {
        context = ACertificate->GetContext(true);
    } else if (FStore) {
        // A certificate of no store is found in this one by its bytes.
        const TBytes& data = ACertificate->GetCertData();
        TBytes digest = KzSHA1(data.data(), data.size());
        TCRYPTOAPI_BLOB hash{static_cast<DWORD>(digest.size()), digest.data()};
        context = CertFindCertificateInStore(FStore, kCertEncoding, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
    }
    if (context) CertDeleteCertificateFromStore(context);
    if (!FCertificates) return;
    if (FCertificates->IndexOf(ACertificate) >= 0) {
        FCertificates->Remove(ACertificate);
        return;
    }
    // The list's own entry for the same certificate goes with it.
    for (Integer i = 0; i < FCertificates->Count(); ++i)
        if (FCertificates->GetCertificate(i)->GetCertData() == ACertificate->GetCertData()) {
            FCertificates->Remove(FCertificates->GetCertificate(i));
            return;
        }
}

void TKzCustomCertStore::AddPrivateKey(const TCERT_CONTEXT* AContext, TKzCSP& ACSP)
{
    String container = ACSP.GetContainerName();
    String provider = ACSP.GetProviderName();
    TCRYPT_KEY_PROV_INFO info{};
    info.pwszContainerName = container.data();
    info.pwszProvName = provider.data();
    info.dwProvType = PROV_RSA_FULL;
    info.dwFlags = ACSP.GetOptions().GetMachineContainer() || FCSP->GetOptions().GetMachineContainer()
                       ? CRYPT_MACHINE_KEYSET
                       : 0;
    info.dwKeySpec = AT_KEYEXCHANGE;
    CertSetCertificateContextProperty(
        AContext, CERT_KEY_PROV_INFO_PROP_ID,
        CERT_SET_PROPERTY_IGNORE_PERSIST_ERROR_FLAG | CERT_STORE_NO_CRYPT_RELEASE_FLAG, &info);
    TCERT_KEY_CONTEXT key{sizeof(TCERT_KEY_CONTEXT), ACSP.CRYPTPROV(), AT_KEYEXCHANGE};
    CertSetCertificateContextProperty(AContext, CERT_KEY_CONTEXT_PROP_ID, CERT_STORE_NO_CRYPT_RELEASE_FLAG,
                                      &key);
}

namespace {

bool HoldsExchangeKey(TKzCSP& ACSP)
{
    try {
        CryptDestroyKey(CryptGetUserKey(ACSP.CRYPTPROV(), AT_KEYEXCHANGE));
        return true;
    } catch (const EKzCryptException& e) {
        if (static_cast<LongWord>(e.ErrorCode()) == NTE_NO_KEY) return false;
        throw;
    }
}

} // namespace

bool TKzCustomCertStore::ContainerExists(const String& AName)
{
    String provider = FCSP->GetProviderName();
    if (provider == SDefaultProvider) provider.clear();
    DWORD flags = FCSP->GetOptions().GetMachineContainer() ? CRYPT_MACHINE_KEYSET : 0;
    try {
        CryptReleaseContext(
            CryptAcquireContext(AName, provider, FCSP->GetProviderType(), flags | CRYPT_SILENT, false));
        return true;
    } catch (const EKzCryptException& e) {
        if (static_cast<LongWord>(e.ErrorCode()) == NTE_BAD_KEYSET) return false;
        throw;
    }
}

TKzCSP& TKzCustomCertStore::KeyContainerForNewKey()
{
    // A store opened by an import has not named its container yet.
    if (!FCSP->GetActive() && FCSP->GetContainerName().empty()) InitializeCSP();
    FCSP->SetActive(true);
    if (!HoldsExchangeKey(*FCSP)) return *FCSP;
    const String base = FCSP->GetContainerName();
    String name;
    for (Integer n = 1;; ++n) {
        name = base + u"." + IntToStr(n);
        if (!ContainerExists(name)) break;
    }
    auto* csp = new TKzCSP(this);
    csp->SetProviderName(FCSP->GetProviderName());
    csp->SetFlags(&FCSP->GetOptions());
    csp->SetContainerName(name);
    csp->SetActive(true);
    FKeyCSPs.push_back(csp);
    return *csp;
}

void TKzCustomCertStore::ForgetKeyContainers()
{
    for (TKzCSP* csp : FKeyCSPs)
        delete csp;
    FKeyCSPs.clear();
}

// ---- memory store

TKzMemoryCertStore::TKzMemoryCertStore(TComponent* AOwner)
    : TKzCustomCertStore(AOwner), FOptions(std::make_unique<TKzMemoryCertStoreOptions>(this))
{
}

TKzMemoryCertStore::~TKzMemoryCertStore() = default;

const TClassInfo& TKzMemoryCertStore::StaticClassInfo()
{
    using C = TKzMemoryCertStore;
    static const TClassInfo info = TClassInfo::Make<C, TKzCustomCertStore>(
        u"TKzMemoryCertStore", {
                                   PersistentProperty<C>(u"Options", &C::GetOptions),
                               });
    return info;
}

void TKzMemoryCertStore::InitializeCSP()
{
    FCSP->SetActive(false);
    ForgetKeyContainers();
    String name =
        Format(u"MemoryCertStore.%s.%d.%d", {KzGetUserName(), static_cast<Integer>(KzGetCurrentThreadId()),
                                             static_cast<Integer>(KzPtr2UInt(this))});
    // A container of that name left behind by an earlier process is not ours to reuse.
    String free = name;
    for (Integer n = 1; ContainerExists(free); ++n)
        free = name + u"." + IntToStr(n);
    TKzCspOptions& options = FCSP->GetOptions();
    FCSP->SetContainerName(free);
    options.SetMachineContainer(false);
    options.SetCanCreateNewContainer(true);
    options.SetUseExisting(true);
    options.SetSilent(true);
    options.SetDeleteContainerAfterClose(true);
}

void TKzMemoryCertStore::CloseStore()
{
    TKzCustomCertStore::CloseStore();
}

void TKzMemoryCertStore::OpenStore()
{
    FStore = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, FOptions->GetFlags(), nullptr);
}

} // namespace kz::capi
