#include "CertKeys.h"

#include "CspObjects.h"
#include "StorageKeys.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <utility>
#include <vector>

namespace kz::cng {

/// The engine digest of a hash identifier; a signature identifier stands for its hash.
const char* DigestOfAlgorithm(const CRYPT_ALGORITHM_IDENTIFIER& algorithm)
{
    static constexpr std::pair<const char*, const char*> kDigests[] = {
        {"1.3.14.3.2.26", "SHA1"},
        {"2.16.840.1.101.3.4.2.1", "SHA2-256"},
        {"2.16.840.1.101.3.4.2.2", "SHA2-384"},
        {"2.16.840.1.101.3.4.2.3", "SHA2-512"},
        {"1.2.840.113549.2.5", "MD5"},
        {"1.2.840.113549.1.1.4", "MD5"},
        {"1.2.840.113549.1.1.5", "SHA1"},
        {"1.3.14.3.2.29", "SHA1"},
        {"1.2.840.113549.1.1.11", "SHA2-256"},
        {"1.2.840.113549.1.1.12", "SHA2-384"},
        {"1.2.840.113549.1.1.13", "SHA2-512"},
        {"1.2.840.10045.4.1", "SHA1"},
        {"1.2.840.10045.4.3.2", "SHA2-256"},
        {"1.2.840.10045.4.3.3", "SHA2-384"},
        {"1.2.840.10045.4.3.4", "SHA2-512"},
        {"1.2.840.10040.4.3", "SHA1"},          // DSA with SHA-1
        {"2.16.840.1.101.3.4.3.1", "SHA2-224"}, // DSA with SHA-224
        {"2.16.840.1.101.3.4.3.2", "SHA2-256"}, // DSA with SHA-256
    };
    if (algorithm.pszObjId == nullptr) return nullptr;
    const std::string oid = algorithm.pszObjId;
    if (oid == "1.2.840.10045.4.3") {
        // ECDSA with a specified hash: the parameters are the hash's AlgorithmIdentifier.
        const CRYPT_OBJID_BLOB& p = algorithm.Parameters;
        const unsigned char* at = p.pbData;
        X509_ALGOR* hash =
            p.cbData != 0 ? d2i_X509_ALGOR(nullptr, &at, static_cast<long>(p.cbData)) : nullptr;
        if (hash == nullptr) return "SHA2-256";
        char text[64] = {};
        const ASN1_OBJECT* object = nullptr;
        X509_ALGOR_get0(&object, nullptr, nullptr, hash);
        OBJ_obj2txt(text, sizeof text, object, 1);
        X509_ALGOR_free(hash);
        CRYPT_ALGORITHM_IDENTIFIER inner{text, {0, nullptr}};
        return DigestOfAlgorithm(inner);
    }
    for (const auto& [known, digest] : kDigests) {
        if (oid == known) return digest;
    }
    return nullptr;
}

void HeldKey::Free::operator()(EVP_PKEY* k) const
{
    EVP_PKEY_free(k);
}

std::optional<HeldKey> HeldKey::Of(uintptr_t handle, DWORD spec)
{
    HeldKey held;
    if (spec == 0 || spec == CERT_NCRYPT_KEY_SPEC) {
        std::optional<ksp::KeyMaterial> material = ksp::KeyMaterialOf(handle);
        if (material && material->HasPrivate() && material->Engine() != nullptr) {
            EVP_PKEY_up_ref(material->Engine());
            held.key_.reset(material->Engine());
            held.storageHandle_ = handle;
            return held;
        }
        if (spec == CERT_NCRYPT_KEY_SPEC) return std::nullopt;
    }
    auto provider = LookUp<capi::ProviderObject>(reinterpret_cast<const void*>(handle));
    if (provider == nullptr) return std::nullopt;
    const capi::KeyPair pair = provider->Pair(spec == 0 ? capi::AT_KEYEXCHANGE : spec);
    if (pair.key == nullptr || !pair.key->HasPrivate()) return std::nullopt;
    EVP_PKEY_up_ref(pair.key->Get());
    held.key_.reset(pair.key->Get());
    held.exportable_ = (pair.flags & capi::CRYPT_EXPORTABLE) != 0;
    return held;
}

std::vector<uint8_t> HeldKey::Pkcs8(DWORD& error) const
{
    std::vector<uint8_t> out;
    if (storageHandle_ != 0) {
        DWORD size = 0;
        SECURITY_STATUS status =
            NCryptExportKey(storageHandle_, 0, u"PKCS8_PRIVATEKEY", nullptr, nullptr, 0, &size, 0);
        out.resize(size);
        if (status == 0)
            status =
                NCryptExportKey(storageHandle_, 0, u"PKCS8_PRIVATEKEY", nullptr, out.data(), size, &size, 0);
        if (status != 0) {
            error = static_cast<DWORD>(status);
            return {};
        }
        out.resize(size);
        return out;
    }
    if (!exportable_) {
        error = static_cast<DWORD>(NTE_BAD_KEY_STATE);
        return {};
    }
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key_.get());
    unsigned char* der = nullptr;
    const int size = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : 0;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (size <= 0) {
        error = static_cast<DWORD>(NTE_FAIL);
        return {};
    }
    out.assign(der, der + size);
    OPENSSL_clear_free(der, static_cast<std::size_t>(size));
    return out;
}

NCRYPT_KEY_HANDLE HeldKey::StorageCopy(SECURITY_STATUS& status) const
{
    // The copy is made inside this library, so a pair that may not be exported still moves; the copy
    // keeps that refusal as its export policy.
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key_.get());
    unsigned char* der = nullptr;
    const int size = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : 0;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (size <= 0) {
        status = NTE_FAIL;
        return 0;
    }
    NCRYPT_PROV_HANDLE provider = 0;
    NCRYPT_KEY_HANDLE copy = 0;
    status = NCryptOpenStorageProvider(&provider, nullptr, 0);
    if (status == 0)
        status = NCryptImportKey(provider, 0, u"PKCS8_PRIVATEKEY", nullptr, &copy, der,
                                 static_cast<DWORD>(size), NCRYPT_DO_NOT_FINALIZE_FLAG);
    OPENSSL_clear_free(der, static_cast<std::size_t>(size));
    DWORD policy = exportable_ ? NCRYPT_ALLOW_EXPORT_FLAG | NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG : 0;
    if (status == 0)
        status = NCryptSetProperty(copy, u"Export Policy", reinterpret_cast<PBYTE>(&policy), 4, 0);
    if (status == 0) status = NCryptFinalizeKey(copy, 0);
    if (provider != 0) NCryptFreeObject(provider);
    if (status != 0 && copy != 0) {
        NCryptFreeObject(copy);
        copy = 0;
    }
    return copy;
}

CertificateKey::CertificateKey(PCCERT_CONTEXT certificate)
{
    BOOL callerFrees = 0;
    if (!CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &handle_, &spec_, &callerFrees)) {
        handle_ = 0;
        return;
    }
    owned_ = callerFrees != 0;
    key_ = HeldKey::Of(handle_, spec_);
}

CertificateKey::~CertificateKey()
{
    if (!owned_) return;
    if (spec_ == CERT_NCRYPT_KEY_SPEC)
        NCryptFreeObject(handle_);
    else
        capi::CryptReleaseContext(handle_, 0);
}

} // namespace kz::cng
