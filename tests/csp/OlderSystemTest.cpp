// Options that older systems lack, with the base library's version answering as one of them: the
// hook is the library's own, so this test is built with the libraries' objects.
#include "Support.h"

#include <VersionOverride.h>

namespace kz::capi::test {
namespace {

using OlderSystemTest = CspTest;

struct TVersionAs
{
    explicit TVersionAs(Word version) { KzSetWindowsVersionOverride(version); }
    ~TVersionAs() { KzSetWindowsVersionOverride(0); }
};

TEST_F(OlderSystemTest, OptionsOfNewerSystemsAreRefusedBeforeTheSystemCall)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> session = csp->GenerateKey(algAES_128, {kcExportable}, 0);
    const TBytes blob = session->ExportKey(nullptr);
    {
        TVersionAs version(519);
        EXPECT_EQ(CryptError([&] { csp->GenerateKey(algAES_128, {kcForceHighProtection}, 0); }),
                  static_cast<Integer>(NTE_BAD_FLAGS));
        TVersionAs older(510);
        EXPECT_EQ(CryptError([&] { csp->ImportKey(blob, {kiIPSecHMACKey}, nullptr); }),
                  static_cast<Integer>(NTE_BAD_FLAGS));
    }
    // Newer systems take both: the import goes to the system and makes a key.
    EXPECT_TRUE(csp->ImportKey(blob, {kiIPSecHMACKey}, nullptr));
    try {
        TVersionAs version(501);
        csp->GenerateKey(algAES_128, {kcForceHighProtection}, 0);
        FAIL();
    } catch (const EKzCryptException& e) {
        EXPECT_EQ(e.Message(), u"The kcForceHighProtection option is only available on WinXP and newer!");
    }
}

} // namespace
} // namespace kz::capi::test
