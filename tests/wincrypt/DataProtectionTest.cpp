// Protected data through the facade: scopes, passwords and the prompt forms.
#include "../stores/Support.h"

#include <uKzCNG.h>
#include <uKzWinCrypt.h>

#include <kz/rtl/System.h>

namespace kz::capi::test {
namespace {

class Protection : public StoreTest
{
protected:
    void TearDown() override
    {
        SetUserConsentPrompt(nullptr);
        StoreTest::TearDown();
    }
    const TKzBytes FSecret = TKzBytes::Create(u"the secret", true);
};

TEST_F(Protection, EmptyInputGivesEmptyOutput)
{
    EXPECT_TRUE(TKzDataProtection::Encrypt(TKzBytes(), false).IsEmpty());
    EXPECT_TRUE(TKzDataProtection::Decrypt(TKzBytes(), FSecret).IsEmpty());
    TKzBytes out = FSecret;
    EXPECT_FALSE(TKzDataProtection::EncryptDlg(TKzBytes(), out, u"c", u"d", nullptr, false));
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(Protection, RoundTripsInBothScopesAndHidesTheData)
{
    for (bool machine : {false, true}) {
        TKzBytes sealed = TKzDataProtection::Encrypt(FSecret, machine);
        EXPECT_GT(sealed.GetSize(), FSecret.GetSize());
        EXPECT_EQ(sealed.ToAnsi().find("the secret"), std::string::npos);
        EXPECT_EQ(TKzDataProtection::Decrypt(sealed), FSecret) << machine;
    }
}

TEST_F(Protection, PasswordBindsTheData)
{
    const TKzBytes password = TKzBytes::Create(u"pw", true);
    TKzBytes sealed = TKzDataProtection::Encrypt(FSecret, password, false);
    EXPECT_EQ(TKzDataProtection::Decrypt(sealed, password), FSecret);
    // The wrong password is bad data, in the system's own words.
    try {
        TKzDataProtection::Decrypt(sealed, TKzBytes::Create(u"other", true));
        ADD_FAILURE() << "opened with another password";
    } catch (const EKzCryptException& e) {
        EXPECT_EQ(static_cast<LongWord>(e.ErrorCode()), 0x80090005u);
        EXPECT_NE(std::string(e.what()).find("NTE_BAD_DATA"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TKzDataProtection::Decrypt(sealed), EKzCryptException);
    // An empty password is no password.
    TKzBytes open = TKzDataProtection::Encrypt(FSecret, TKzBytes(), false);
    EXPECT_EQ(TKzDataProtection::Decrypt(open), FSecret);
}

TEST_F(Protection, PromptFormsAskAndACancelIsFalse)
{
    std::vector<String> asked;
    bool allow = true;
    SetUserConsentPrompt([&](const String& prompt, const String&) {
        asked.push_back(prompt);
        return allow;
    });
    TKzBytes sealed;
    ASSERT_TRUE(TKzDataProtection::EncryptDlg(FSecret, sealed, u"Seal it", u"test data", nullptr, false));
    ASSERT_FALSE(sealed.IsEmpty());
    TKzBytes opened;
    ASSERT_TRUE(TKzDataProtection::DecryptDlg(sealed, opened, u"Open it", nullptr, false));
    EXPECT_EQ(opened, FSecret);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), u"Seal it");

    allow = false;
    opened = FSecret;
    EXPECT_FALSE(TKzDataProtection::DecryptDlg(sealed, opened, u"Open it", nullptr, false));
    EXPECT_TRUE(opened.IsEmpty());
    TKzBytes again = FSecret;
    EXPECT_FALSE(TKzDataProtection::EncryptDlg(FSecret, again, u"Seal it", u"test data", nullptr, false));
    EXPECT_TRUE(again.IsEmpty());
}

} // namespace
} // namespace kz::capi::test
