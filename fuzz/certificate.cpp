// Certificate decoding: a context from outside bytes, then its names and properties.
#include "WinCert.h"
#include <cstddef>

#include <vector>

using namespace kz::cng;

namespace {

// Asks for the names twice over, as single fields and as whole subject and issuer strings, in the
// two-call pattern: a null buffer returns the length, then a buffer of that length is filled. The
// texts are thrown away, since only the reading is under test.
void ReadNames(PCCERT_CONTEXT cert)
{
    char16_t buffer[512];
    for (DWORD type : {CERT_NAME_EMAIL_TYPE, CERT_NAME_RDN_TYPE, CERT_NAME_ATTR_TYPE,
                       CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_FRIENDLY_DISPLAY_TYPE, CERT_NAME_DNS_TYPE}) {
        for (DWORD flags : {DWORD{0}, CERT_NAME_ISSUER_FLAG}) {
            DWORD strType = CERT_X500_NAME_STR;
            // The RDN type alone gets a parameter here, a pointer to the string format, so strType
            // has to outlive the three calls below.
            void* para = type == CERT_NAME_RDN_TYPE ? &strType : nullptr;
            const DWORD needed = CertGetNameStringW(cert, type, flags, para, nullptr, 0);
            // A reported length of zero still gives one character, so the second call gets a real
            // buffer and not another size query.
            std::vector<char16_t> name(needed == 0 ? 1 : needed);
            CertGetNameStringW(cert, type, flags, para, reinterpret_cast<LPWSTR>(name.data()),
                               static_cast<DWORD>(name.size()));
            // A buffer too small for the name is cut, never overrun.
            CertGetNameStringW(cert, type, flags, para, reinterpret_cast<LPWSTR>(buffer), 3);
        }
    }
    for (DWORD strType : {CERT_SIMPLE_NAME_STR, CERT_OID_NAME_STR, CERT_X500_NAME_STR}) {
        const DWORD needed =
            CertNameToStrW(X509_ASN_ENCODING, &cert->pCertInfo->Subject, strType, nullptr, 0);
        std::vector<char16_t> text(needed == 0 ? 1 : needed);
        // The stated limit of 4 is what counts here, not the 512 characters that buffer really
        // has.
        CertNameToStrW(X509_ASN_ENCODING, &cert->pCertInfo->Issuer, strType, reinterpret_cast<LPWSTR>(buffer),
                       4);
        CertNameToStrW(X509_ASN_ENCODING, &cert->pCertInfo->Subject, strType,
                       reinterpret_cast<LPWSTR>(text.data()), static_cast<DWORD>(text.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    PCCERT_CONTEXT cert =
        CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, data, static_cast<DWORD>(size));
    if (cert == nullptr) return 0;
    ReadNames(cert);
    uint8_t hash[64];
    // Goes in as the capacity of 64 bytes; a SHA-1 hash needs 20.
    DWORD hashSize = sizeof hash;
    CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &hashSize);
    // The duplicate holds a reference of its own, so each of the two frees below gives back one
    // reference.
    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(cert);
    CertFreeCertificateContext(copy);
    CertFreeCertificateContext(cert);
    return 0;
}
