// Revocation lists: made from outside bytes, their entries and extensions read, added to a memory store
// twice by the disposition that the first byte picks, then enumerated and deleted; and the same bytes as
// the one list file of the user's "CA" store, which is opened and read through.
#include "Support.h"
#include "WinCert.h"
#include "WinEncode.h"

#include <cstddef>
#include <cstring>
#include <filesystem>

using namespace kz::cng;

namespace {

/// Touches every field that the context points to, so that the sanitizers see a pointer out of bounds.
std::size_t Walk(PCCRL_CONTEXT crl)
{
    const CRL_INFO& info = *crl->pCrlInfo;
    std::size_t sum = info.Issuer.cbData + info.SignatureAlgorithm.Parameters.cbData;
    for (DWORD i = 0; i < info.cCRLEntry; ++i) {
        const CRL_ENTRY& e = info.rgCRLEntry[i];
        for (DWORD j = 0; j < e.SerialNumber.cbData; ++j)
            sum += e.SerialNumber.pbData[j];
        for (DWORD j = 0; j < e.cExtension; ++j)
            sum += e.rgExtension[j].Value.cbData + std::strlen(e.rgExtension[j].pszObjId);
    }
    for (DWORD i = 0; i < info.cExtension; ++i)
        sum += info.rgExtension[i].Value.cbData + std::strlen(info.rgExtension[i].pszObjId);
    return sum + std::strlen(info.SignatureAlgorithm.pszObjId);
}

void InMemory(const uint8_t* data, DWORD size, DWORD disposition)
{
    PCCRL_CONTEXT made = CertCreateCRLContext(X509_ASN_ENCODING, data, size);
    if (made == nullptr) return;
    Walk(made);
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    for (int round = 0; round < 2; ++round) {
        PCCRL_CONTEXT added = nullptr;
        if (CertAddEncodedCRLToStore(store, X509_ASN_ENCODING, data, size, disposition, &added))
            CertFreeCRLContext(added);
    }
    PCCRL_CONTEXT copy = nullptr;
    if (CertAddCRLContextToStore(store, made, CERT_STORE_ADD_ALWAYS, &copy)) {
        CertDeleteCRLFromStore(CertDuplicateCRLContext(copy));
        CertFreeCRLContext(copy);
    }
    for (PCCRL_CONTEXT c = CertEnumCRLsInStore(store, nullptr); c != nullptr;
         c = CertEnumCRLsInStore(store, c))
        Walk(c);
    CertCloseStore(store, 0);
    CertFreeCRLContext(made);
}

void FromFile(std::span<const uint8_t> data)
{
    const std::string folder = kz::fuzz::PrivateHome() + "/user/crypto/stores/CurrentUser/ca";
    std::filesystem::create_directories(folder);
    kz::fuzz::WriteFile(folder + "/0000000000000000000000000000000000000000.crl", data);
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_SYSTEM_W), 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, u"CA");
    if (store == nullptr) return;
    for (PCCRL_CONTEXT c = CertEnumCRLsInStore(store, nullptr); c != nullptr;
         c = CertEnumCRLsInStore(store, c))
        Walk(c);
    CertCloseStore(store, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    kz::fuzz::PrivateHome();
    if (data[0] & 0x80)
        FromFile({data + 1, size - 1});
    else
        InMemory(data + 1, static_cast<DWORD>(size - 1), 1 + data[0] % 7);
    return 0;
}
