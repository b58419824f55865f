/*
 * Checks how error codes become exceptions and messages, how library functions are bound to slots
 * and released, and what the ported header macros compute. CheckBCryptError is handed its status,
 * but CheckCryptError reads the last error, so each of its checks sets that first. The helper
 * Raised turns an expected exception into a value whose message and code can be compared.
 */
#include <uKzBCrypt.h>
#include <uKzWinCrypt.h>
#include <uKzWinCrypt/Binding.h>

#include <gtest/gtest.h>

using namespace kz;

namespace {
// Returns a copy of type E, so a class derived from E is cut down to E; to check the derived
// class, use EXPECT_THROW. An exception of another type passes through, and a function that raises
// nothing ends in a runtime_error.
template <class E>
E Raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    throw std::runtime_error("nothing was raised");
}
String FirstLine(const String& s)
{
    // Without a line break, find gives npos and the whole message is returned.
    return s.substr(0, s.find(u"\r\n"));
}
} // namespace

TEST(BCryptErrors, StatusWithAName)
{
    auto e = Raised<EKzBCryptException>(
        [] { CheckBCryptError(u"BCryptOpenAlgorithmProvider", static_cast<NTSTATUS>(0xC0000225)); });
    EXPECT_EQ(FirstLine(e.Message()),
              u"The call to \"BCryptOpenAlgorithmProvider\" returned the following errorcode: 0xC0000225 "
              u"(STATUS_NOT_FOUND)!");
    // The code is the status read as a signed 32-bit number: 0xC0000225 - 0x100000000 =
    // -1073741275.
    EXPECT_EQ(e.ErrorCode(), -1073741275);
    EXPECT_NO_THROW(CheckBCryptError(u"X", 0));
}

TEST(BCryptErrors, NamesComeFromTheListFirstEntryFirst)
{
    struct Case
    {
        LongWord Status;
        const char16_t* Line;
    };
    // 0x00000080 is positive as an NTSTATUS and still raises, so the check is not limited to
    // negative codes. A status that is not in the list, such as 0xC0DEC0DE, is shown without a
    // name.
    const Case cases[] = {
        {0x00000080, u"The call to \"F\" returned the following errorcode: 0x00000080 (STATUS_ABANDONED)!"},
        {0xC0220018, u"The call to \"F\" returned the following errorcode: 0xC0220018 "
                     u"(STATUS_FWP_TOO_MANY_BOOTTIME_FILTERS)!"},
        {0x80000005,
         u"The call to \"F\" returned the following errorcode: 0x80000005 (STATUS_BUFFER_OVERFLOW)!"},
        {0xC0DEC0DE, u"The call to \"F\" returned the following errorcode: 0xC0DEC0DE!"},
    };
    for (const auto& c : cases) {
        auto e = Raised<EKzBCryptException>([&] { CheckBCryptError(u"F", static_cast<NTSTATUS>(c.Status)); });
        EXPECT_EQ(FirstLine(e.Message()), c.Line);
    }
    EXPECT_EQ(NTStatusList()[0], u"0x00000000");
    EXPECT_EQ(NTStatusList()[1], u"STATUS_SUCCESS");
}

TEST(CryptErrors, TheErrorMapRaisesByClass)
{
    const String prefix = u"The following error was raised while trying to execute CryptDecrypt\r\n";
    SetLastError(0x80091007);
    auto hash = Raised<EKzCryptException>([] { CheckCryptError(u"CryptDecrypt"); });
    EXPECT_EQ(hash.Message(), prefix + u"CRYPT_E_HASH_VALUE");
    // Set again, since the calls in between may have changed the last error.
    SetLastError(0x80091007);
    EXPECT_THROW(CheckCryptError(u"CryptDecrypt"), EKzCRYPT_HASH_VALUE);

    SetLastError(86);
    EXPECT_EQ(Raised<EKzCryptException>([] { CheckCryptError(u"CryptDecrypt"); }).Message(),
              u"Error 86: The specified password is not correct!");

    SetLastError(1223);
    auto abort = Raised<EKzCryptAbort>([] { CheckCryptError(u"CryptDecrypt"); });
    EXPECT_EQ(abort.Message(), prefix + u"ERROR_CANCELLED");
    EXPECT_EQ(abort.ErrorCode(), 1223);
    // A cancel by the user stands outside the EKzCryptException family, so a handler for crypt
    // errors does not catch it.
    EXPECT_EQ(dynamic_cast<const EKzCryptException*>(static_cast<const Exception*>(&abort)), nullptr);

    SetLastError(0x80090030);
    auto unknown = Raised<EKzCryptException>([] { CheckCryptError(u"CryptDecrypt"); });
    EXPECT_EQ(unknown.Message(), prefix + u"Unknown crypt error -2146893776");
    EXPECT_EQ(typeid(unknown), typeid(EKzCryptException));

    SetLastError(0x8009000B);
    EXPECT_EQ(Raised<EKzCryptException>([] { CheckCryptError(u"CryptDecrypt"); }).Message(),
              prefix + u"Key not valid for use in specified state! (NTE_BAD_KEY_STATE)");
    SetLastError(0x8009200C);
    EXPECT_THROW(CheckCryptError(u"CryptDecrypt"), EKzCRYPT_NO_DECRYPT_CERT);
    SetLastError(0);
    EXPECT_NO_THROW(CheckCryptError(u"CryptDecrypt"));
}

TEST(CryptBinding, UnloadingIsHarmlessAndBindsAnew)
{
    using namespace wincrypt;
    std::atomic<void*>& slot = CryptSlot(slotCryptFindOIDInfo);
    BindCryptProc(libCrypt32, slot, u"CryptFindOIDInfo");
    EXPECT_NE(slot.load(), nullptr);
    // Releasing empties the slot, and the second call meets it already empty. A later bind fills
    // it again.
    KzUnInitializeCrypt();
    KzUnInitializeCrypt();
    EXPECT_EQ(slot.load(), nullptr);
    BindCryptProc(libCrypt32, slot, u"CryptFindOIDInfo");
    EXPECT_NE(slot.load(), nullptr);
    KzUnInitializeCrypt();

    std::atomic<void*> other{nullptr};
    auto e = Raised<EAssertionFailed>([&] { BindCryptProc(5, other, u"CertOpenStore"); });
    // rfind from position 0 tests only the start of the message, which leaves the source line
    // number out of the comparison.
    EXPECT_EQ(e.Message().rfind(
                  u"There is no function CertOpenStore in the specified library. (uKzWinCrypt, line ", 0),
              0u)
        << e.what();
    EXPECT_THROW(BindCryptProc(libCrypt32, other, u"NoSuchFunction"), EAssertionFailed);
}

TEST(CryptMacros, ComputeWhatTheHeaderMacrosDo)
{
    EXPECT_TRUE(IS_CERT_RDN_CHAR_STRING(0x103));
    EXPECT_FALSE(IS_CERT_RDN_CHAR_STRING(0x202));
    // The index macros shift their field down, so the top ten bits of 0xFFFFFFFF give 0x3FF.
    // GET_ALG_CLASS leaves its field in place: 0x8004 gives 0x8000.
    EXPECT_EQ(GET_CERT_UNICODE_RDN_ERR_INDEX(0xFFFFFFFF), 0x3FFu);
    EXPECT_EQ(GET_ALG_CLASS(0x8004), 0x8000u);
    EXPECT_EQ(GET_ALG_SID(0x660E), 0x0Eu);
    EXPECT_EQ(GET_CMSG_ENCODING_TYPE(0x10001), 0x10000u);
    EXPECT_EQ(GET_CROSS_CERT_DIST_POINT_ERR_INDEX(0xFF000000), 0xFFu);
    EXPECT_TRUE(IS_CRL_DIST_POINT_ERR_CRL_ISSUER(0x80000000));
    EXPECT_TRUE(IS_CHAIN_HASH_PROP_ID(29));
    EXPECT_FALSE(IS_PUBKEY_HASH_PROP_ID(28));
}
