// The PFX reader: PFXImportCertStore with no password and with one, keys kept in memory only, then
// every certificate of the store it gives.
#include "Support.h"
#include "WinCert.h"
#include <cstddef>

using namespace kz::cng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    kz::fuzz::PrivateHome();
    std::vector<uint8_t> pfx(data, data + size);
    for (const char16_t* password : {static_cast<const char16_t*>(nullptr), u"fuzz"}) {
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), pfx.data()};
        HCERTSTORE store = PFXImportCertStore(&blob, reinterpret_cast<LPCWSTR>(password),
                                              PKCS12_NO_PERSIST_KEY | CRYPT_EXPORTABLE);
        if (store == nullptr) continue;
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
             c = CertEnumCertificatesInStore(store, c)) {
            DWORD needed = 0;
            CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &needed);
        }
        CertCloseStore(store, 0);
    }
    return 0;
}
