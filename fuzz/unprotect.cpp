// Protected data: CryptUnprotectData on outside bytes, with and without entropy. The user's and the
// machine's master keys are the one kept beside the targets, so that the seed blobs open and mutations
// reach past the seal.
#include "Support.h"
#include "WinCert.h"
#include <cstddef>

#include <kz/rtl/System.h>

#include <filesystem>

using namespace kz::cng;

namespace {

void UseKeptMasterKey()
{
    static const bool done = [] {
        const kz::fuzz::Bytes key = kz::fuzz::ReadFile(KZ_FUZZ_UNPROTECT_MASTER);
        for (const char* scope : {"/user/crypto", "/machine/crypto"}) {
            const std::string folder = kz::fuzz::PrivateHome() + scope;
            std::filesystem::create_directories(folder);
            kz::fuzz::WriteFile(folder + "/master.key", key);
        }
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    UseKeptMasterKey();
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
