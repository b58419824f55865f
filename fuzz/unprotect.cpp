// Protected data: CryptUnprotectData on outside bytes, with and without entropy.
#include "Support.h"
#include "WinCert.h"
#include <cstddef>

#include <kz/rtl/System.h>

using namespace kz::cng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    kz::fuzz::PrivateHome();
    std::vector<uint8_t> blob(data, data + size);
    uint8_t salt[] = {1, 2, 3};
    for (bool entropy : {false, true}) {
        CRYPT_DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
        CRYPT_DATA_BLOB extra{sizeof salt, salt};
        CRYPT_DATA_BLOB out{};
        LPWSTR description = nullptr;
        if (CryptUnprotectData(&in, &description, entropy ? &extra : nullptr, nullptr, nullptr,
                               CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            kz::LocalFree(out.pbData);
        }
        if (description != nullptr) kz::LocalFree(description);
    }
    return 0;
}
