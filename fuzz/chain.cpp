// Chain building over a store of given certificates: the input is a header byte, then pieces (a two-byte
// length and the bytes), each a certificate or else a revocation list, put into a memory store. The chain
// of every certificate is built with that store as the additional one, under the flags the header picks,
// and walked; then the usages valid for all of them are asked.
#include "Support.h"
#include "WinCert.h"
#include "WinEncode.h"

#include <cstddef>
#include <cstring>

using namespace kz::cng;

namespace {

constexpr std::size_t kMostCertificates = 8;
char kServerAuth[] = "1.3.6.1.5.5.7.3.1";

void Walk(PCCERT_CHAIN_CONTEXT chain)
{
    for (DWORD i = 0; i < chain->cChain; ++i) {
        const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[i];
        for (DWORD j = 0; j < simple.cElement; ++j) {
            const CERT_CHAIN_ELEMENT& e = *simple.rgpElement[j];
            if (e.pCertContext->pCertInfo == nullptr) std::abort();
            if (e.pApplicationUsage != nullptr)
                for (DWORD k = 0; k < e.pApplicationUsage->cUsageIdentifier; ++k)
                    std::strlen(e.pApplicationUsage->rgpszUsageIdentifier[k]);
        }
    }
}

void Build(PCCERT_CONTEXT certificate, HCERTSTORE store, uint8_t header)
{
    static const DWORD kRevocation[] = {0, CERT_CHAIN_REVOCATION_CHECK_END_CERT,
                                        CERT_CHAIN_REVOCATION_CHECK_CHAIN,
                                        CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    LPSTR usages[] = {kServerAuth};
    if (header & 0x4) para.RequestedUsage.Usage = {1, usages};
    HCERTCHAINENGINE engine = (header & 0x8) ? reinterpret_cast<HCERTCHAINENGINE>(1) : nullptr;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(engine, certificate, nullptr, store, &para, kRevocation[header & 3], nullptr,
                                 &chain))
        return;
    Walk(chain);
    PCCERT_CHAIN_CONTEXT copy = CertDuplicateCertificateChain(chain);
    CertFreeCertificateChain(chain);
    Walk(copy);
    CertFreeCertificateChain(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    kz::fuzz::PrivateHome();
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    std::vector<PCCERT_CONTEXT> certificates;
    for (std::span<const uint8_t> piece : kz::fuzz::Pieces({data + 1, size - 1})) {
        const auto n = static_cast<DWORD>(piece.size());
        PCCERT_CONTEXT c = nullptr;
        if (certificates.size() < kMostCertificates &&
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, piece.data(), n, CERT_STORE_ADD_ALWAYS,
                                             &c))
            certificates.push_back(c);
        else
            CertAddEncodedCRLToStore(store, X509_ASN_ENCODING, piece.data(), n, CERT_STORE_ADD_ALWAYS,
                                     nullptr);
    }
    for (PCCERT_CONTEXT c : certificates)
        Build(c, store, data[0]);
    int count = 0;
    DWORD bytes = 0;
    if (CertGetValidUsages(static_cast<DWORD>(certificates.size()), certificates.data(), &count, nullptr,
                           &bytes) &&
        count > 0) {
        std::vector<uint8_t> buffer(bytes);
        CertGetValidUsages(static_cast<DWORD>(certificates.size()), certificates.data(), &count,
                           reinterpret_cast<LPSTR*>(buffer.data()), &bytes);
    }
    for (PCCERT_CONTEXT c : certificates)
        CertFreeCertificateContext(c);
    CertCloseStore(store, 0);
    return 0;
}
