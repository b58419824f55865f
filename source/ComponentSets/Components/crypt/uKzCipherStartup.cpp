#include "uKzCipherStartup.h"

#include "uKzCertStore.h"
#include "uKzWinCrypt.h"

namespace kz {

namespace {

// Runs after the library's resources are registered.
struct TKzCipherStartup
{
    TKzCipherStartup()
    {
        uKzBCryptH_Initialize();
        capi::CertStoreStartup();
    }
    ~TKzCipherStartup()
    {
        KzUnInitializeCrypt();
        uKzNCryptH_Finalize();
        uKzBCryptH_Finalize();
    }
};

__attribute__((init_priority(300))) TKzCipherStartup gStartup;

} // namespace

} // namespace kz
