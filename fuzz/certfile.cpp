// Certificate files of the system stores: the input is written as the one file of the user's "MY"
// store, which is then opened and read through.
#include "Support.h"
#include "WinCert.h"
#include <cstddef>

#include <filesystem>

using namespace kz::cng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string folder = kz::fuzz::PrivateHome() + "/user/crypto/stores/CurrentUser/my";
    std::filesystem::create_directories(folder);
    kz::fuzz::WriteFile(folder + "/0000000000000000000000000000000000000000.cer", {data, size});
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_SYSTEM_W), 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, u"MY");
    if (store == nullptr) return 0;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
        for (DWORD id : {CERT_FRIENDLY_NAME_PROP_ID, CERT_KEY_PROV_INFO_PROP_ID, CERT_SHA1_HASH_PROP_ID}) {
            DWORD needed = 0;
            if (CertGetCertificateContextProperty(c, id, nullptr, &needed)) {
                std::vector<uint8_t> value(needed);
                CertGetCertificateContextProperty(c, id, value.data(), &needed);
            }
        }
    }
    CertCloseStore(store, 0);
    return 0;
}
