// The facade's enumerations, random bytes, factories and PBKDF2.
#include "Support.h"

#include <uKzBCrypt.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kz;
using namespace kz::test;

TEST(Facade, EnumeratesWhatTheSystemOffers)
{
    EXPECT_EQ(TKzBCrypt::Providers(), std::vector<String>{u"Microsoft Primitive Provider"});
    EXPECT_FALSE(TKzBCrypt::Contexts().empty());
    auto algorithms = TKzBCrypt::Algorithms();
    auto find = [&](const char16_t* name) {
        return std::find_if(algorithms.begin(), algorithms.end(),
                            [&](const auto& a) { return a.Name == name; });
    };
    ASSERT_NE(find(u"AES"), algorithms.end());
    EXPECT_EQ(find(u"AES")->Identifier, 1);
    EXPECT_EQ(find(u"ECDH_P256")->Identifier, 4);
    EXPECT_EQ(find(u"SHA256")->Providers, std::vector<String>{u"Microsoft Primitive Provider"});
    EXPECT_NE(find(u"DESX"), algorithms.end());
    EXPECT_EQ(find(u"XTS_AES"), algorithms.end());

    EXPECT_EQ(TKzBCrypt::Supports(calgAES256), TKzBCrypt::Supports(calgAES));
    EXPECT_TRUE(TKzBCrypt::Supports(calgECDSA_P521));
    EXPECT_TRUE(TKzBCrypt::Supports(calgDESX));
    EXPECT_FALSE(TKzBCrypt::Supports(calcXTS_AES));
}

TEST(Facade, RandomHashAndPbkdf2)
{
    EXPECT_THROW(TKzBCrypt::Random(0), EAssertionFailed);
    TKzBytes empty;
    EXPECT_THROW(TKzBCrypt::Random(empty), EAssertionFailed);
    TKzBytes a = TKzBCrypt::Random(16), b = TKzBCrypt::Random(16);
    EXPECT_EQ(a.GetSize(), 16u);
    EXPECT_NE(a, b);
    TKzBytes filled = TKzBytes::Create(32);
    TKzBCrypt::Random(filled);
    EXPECT_NE(filled, TKzBytes::Create(32));

    EXPECT_EQ(ToHex(TKzBCrypt::Hash().SHA256()->HashBytes(TKzBytes::Create("abc", 3))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto kd = TKzBCrypt::KeyDerivation();
    EXPECT_THROW(kd.PBKDF2(u"password", TKzBytes(), 0, 1000, calgSHA256), EAssertionFailed);
    // RFC 6070's longer case: 25 bytes of output over long password and salt.
    TKzBytes key =
        kd.PBKDF2(u"passwordPASSWORDpassword", TKzBytes::Create("saltSALTsaltSALTsaltSALTsaltSALTsalt", 36),
                  25, 4096, calgSHA1);
    EXPECT_EQ(ToHex(key), "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    TKzBCryptKeyDerivationProvider unnamed(u"");
    EXPECT_EQ(unnamed.PBKDF2(u"", TKzBytes(), 16, 1, calgSHA256).GetSize(), 16u);
    EXPECT_EQ(unnamed.FProvider, u"Microsoft Primitive Provider");
}
