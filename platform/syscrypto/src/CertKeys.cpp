#include "CertKeys.h"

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

CertificateKey::CertificateKey(PCCERT_CONTEXT certificate)
{
    DWORD spec = 0;
    BOOL callerFrees = 0;
    if (CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &handle_, &spec, &callerFrees))
        owned_ = callerFrees != 0;
    else
        handle_ = 0;
}

CertificateKey::~CertificateKey()
{
    if (owned_) NCryptFreeObject(handle_);
}

} // namespace kz::cng
