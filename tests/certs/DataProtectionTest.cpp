// Protected data: bound to its scope's master key and to the entropy, and asking the user when told to.

#include "CertSupport.h"

#include <kz/rtl/System.h>

#include <algorithm>
#include <unistd.h>

namespace kz::cng::test {
namespace {

// Round-trips data through CryptProtectData and CryptUnprotectData and checks what keeps a blob
// shut: wrong or absent entropy, a changed byte, another KZ_HOME, or a prompt that is declined or
// cannot be shown. The tests go through Protect and Unprotect, which turn a failed call into an
// empty vector. Unprotect also saves the last error in error_, while Protect leaves it for the
// caller to read at once. The consent routine is set outside the fixture object, so the destructor
// takes it away after each test.
class DataProtection : public DataFolders
{
protected:
    // The prompt test's routine captures locals of the test body by reference, so it must not stay
    // installed once that body has returned.
    ~DataProtection() override { kz::SetUserConsentPrompt(nullptr); }

    // The blob borrows the vector's buffer: the vector must outlive the call and must not be
    // resized meanwhile.
    static CRYPT_DATA_BLOB Blob(Bytes& b) { return {static_cast<DWORD>(b.size()), b.data()}; }
    static Bytes Take(CRYPT_DATA_BLOB& out)
    {
        // Copies first, because the output buffer belongs to the caller and is released on the
        // next line.
        Bytes b(out.pbData, out.pbData + out.cbData);
        kz::LocalFree(out.pbData);
        return b;
    }
    Bytes Protect(Bytes data, DWORD flags, Bytes* entropy = nullptr,
                  CRYPTPROTECT_PROMPTSTRUCT* prompt = nullptr, const char16_t* description = nullptr)
    {
        CRYPT_DATA_BLOB in = Blob(data), out{}, extra{};
        if (entropy) extra = Blob(*entropy);
        if (!CryptProtectData(&in, description, entropy ? &extra : nullptr, nullptr, prompt, flags, &out))
            return {};
        return Take(out);
    }
    /// The data, or empty with the last error kept in `error_`.
    Bytes Unprotect(Bytes blob, Bytes* entropy = nullptr, CRYPTPROTECT_PROMPTSTRUCT* prompt = nullptr,
                    std::u16string* description = nullptr, DWORD flags = 0)
    {
        CRYPT_DATA_BLOB in = Blob(blob), out{}, extra{};
        if (entropy) extra = Blob(*entropy);
        LPWSTR text = nullptr;
        if (!CryptUnprotectData(&in, description ? &text : nullptr, entropy ? &extra : nullptr, nullptr,
                                prompt, flags, &out)) {
            error_ = kz::GetLastError();
            return {};
        }
        if (description) {
            *description = text;
            kz::LocalFree(text);
        }
        return Take(out);
    }

    const Bytes secret_ = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    DWORD error_ = 0;
};

TEST_F(DataProtection, ABlobOpensOnlyWithItsEntropyItsScopeAndUnaltered)
{
    Bytes entropy = {1, 2, 3};
    for (DWORD scope : {DWORD{0}, CRYPTPROTECT_LOCAL_MACHINE}) {
        const Bytes blob = Protect(secret_, scope | CRYPTPROTECT_UI_FORBIDDEN, &entropy);
        ASSERT_FALSE(blob.empty());
        EXPECT_EQ(std::search(blob.begin(), blob.end(), secret_.begin(), secret_.end()), blob.end());
        EXPECT_EQ(Unprotect(blob, &entropy), secret_);
        Bytes other = {1, 2, 4};
        EXPECT_TRUE(Unprotect(blob, &other).empty());
        EXPECT_EQ(error_, static_cast<DWORD>(NTE_BAD_DATA));
        EXPECT_TRUE(Unprotect(blob).empty());
        Bytes altered = blob;
        altered[5] ^= 1; // the scope
        EXPECT_TRUE(Unprotect(altered, &entropy).empty());
        // Starts again from the good blob, so that the flipped last byte is the only change under
        // test.
        altered = blob;
        altered.back() ^= 1;
        EXPECT_TRUE(Unprotect(altered, &entropy).empty());
    }
    const Bytes empty = Protect({}, 0);
    EXPECT_FALSE(empty.empty());
    EXPECT_EQ(Unprotect(empty), Bytes{}) << "empty data protects too";
}

TEST_F(DataProtection, AnotherUsersMasterKeyDoesNotOpenIt)
{
    const Bytes blob = Protect(secret_, 0);
    ::setenv("KZ_HOME", (user_ + "-other").c_str(), 1);
    EXPECT_TRUE(Unprotect(blob).empty());
    ::setenv("KZ_HOME", user_.c_str(), 1);
    // Opening again once KZ_HOME is back shows that the failure came from the other folder's key
    // and not from damage to the blob.
    EXPECT_EQ(Unprotect(blob), secret_);
}

TEST_F(DataProtection, PromptsAskTheHostsRoutineAndADeclineIsACancel)
{
    std::vector<std::u16string> asked;
    bool allow = true;
    kz::SetUserConsentPrompt([&](const kz::String& prompt, const kz::String& description) {
        asked.push_back(prompt + u"|" + description);
        return allow;
    });
    char16_t caption[] = u"Caption";
    CRYPTPROTECT_PROMPTSTRUCT prompt{
        sizeof prompt, CRYPTPROTECT_PROMPT_ON_PROTECT | CRYPTPROTECT_PROMPT_ON_UNPROTECT, nullptr, caption};
    const Bytes blob = Protect(secret_, 0, nullptr, &prompt, u"Mail password");
    ASSERT_FALSE(blob.empty());
    std::u16string description;
    EXPECT_EQ(Unprotect(blob, nullptr, nullptr, &description), secret_) << "the blob asks by itself";
    EXPECT_EQ(description, u"Mail password");
    // Protecting shows the caption from the prompt structure. Unprotecting was given no structure,
    // so its caption is empty and the description comes out of the blob, giving "|Mail password".
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"Caption|Mail password", u"|Mail password"}));

    allow = false;
    EXPECT_TRUE(Unprotect(blob, nullptr, &prompt).empty());
    EXPECT_EQ(error_, static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_TRUE(Protect(secret_, 0, nullptr, &prompt).empty());
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    allow = true;
    // The routine would say yes here, so the cancel can only come from CRYPTPROTECT_UI_FORBIDDEN.
    EXPECT_TRUE(Unprotect(blob, nullptr, &prompt, nullptr, CRYPTPROTECT_UI_FORBIDDEN).empty());
    EXPECT_EQ(error_, static_cast<DWORD>(ERROR_CANCELLED)) << "a prompt that may not be shown is a cancel";

    kz::SetUserConsentPrompt(nullptr);
    // Skipped when standard input is a terminal, since the case needs nobody there to ask.
    if (!::isatty(STDIN_FILENO)) {
        EXPECT_TRUE(Unprotect(blob, nullptr, &prompt).empty()) << "no routine and no terminal";
        EXPECT_EQ(error_, static_cast<DWORD>(ERROR_CANCELLED));
    }
}

} // namespace
} // namespace kz::cng::test
