#include "uKzBCrypt.h"
#include "uKzNCrypt.h"

#include "../support/Files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace kz::cng::test {
namespace {

using kz::test::Shell;

TKzBytes Sha256(const std::string& data)
{
    return TKzBCrypt::Hash().SHA256()->HashString(data);
}

/// The DER form of an ECDSA signature given as r and s of equal length.
TKzBytes EcdsaSignatureToDER(const TKzBytes& raw)
{
    auto integer = [](const Byte* p, std::size_t n) {
        while (n > 1 && *p == 0) {
            ++p;
            --n;
        }
        TBytes out{0x02};
        const bool sign = (*p & 0x80) != 0;
        out.push_back(static_cast<Byte>(n + sign));
        if (sign) out.push_back(0);
        out.insert(out.end(), p, p + n);
        return out;
    };
    const std::size_t half = raw.GetSize() / 2;
    TBytes body = integer(raw.GetBuffer(), half), s = integer(raw.GetBuffer() + half, half);
    body.insert(body.end(), s.begin(), s.end());
    TBytes der{0x30};
    if (body.size() >= 0x80) der.push_back(0x81);
    der.push_back(static_cast<Byte>(body.size()));
    der.insert(der.end(), body.begin(), body.end());
    return TKzBytes::FromArray(der);
}

std::set<String> StoredKeyNames(NativeUInt provider)
{
    std::set<String> names;
    PVOID state = nullptr;
    while (PNCryptKeyName info = NCryptEnumKeys(provider, nullptr, state, 0)) {
        names.insert(reinterpret_cast<const char16_t*>(info->pszName));
        NCryptFreeBuffer(info);
    }
    if (state) NCryptFreeBuffer(state);
    return names;
}

/// Temporary user and machine folders, and the user's and the machine's key stores.
class KeyStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ToUtf8(GetTempFolder()) + "kz-ncrypt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FHome = pattern;
        setenv("KZ_HOME", (FHome + "/user").c_str(), 1);
        setenv("KZ_MACHINE_HOME", (FHome + "/machine").c_str(), 1);
        FStore = TKzNCrypt::OpenKeyStore(u"", false);
    }
    void TearDown() override
    {
        FStore = nullptr;
        if (!FHome.empty()) Shell("rm -rf '" + FHome + "'");
    }

    std::string Write(const std::string& name, const void* data, std::size_t size)
    {
        const std::string path = FHome + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path;
    }
    std::string Write(const std::string& name, const TKzBytes& bytes)
    {
        return Write(name, bytes.GetBuffer(), bytes.GetSize());
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        return Write(name, text.data(), text.size());
    }

    std::string FHome;
    Ref<IKzNCryptKeyStore> FStore;
};

const std::regex kGeneratedName("K[0-9]+");

TEST_F(KeyStoreTest, AKeyFoundByNameWorksWithoutOpeningItFirst)
{
    const String name = FStore->GenerateKey(calgRSA, 1024, true)->GetKeyName();
    EXPECT_TRUE(std::regex_match(ToUtf8(name), kGeneratedName)) << ToUtf8(name);

    String lower = name;
    lower[0] = u'k';
    Ref<IKzNCryptKey> found = FStore->FindKey(lower);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetKeyName(), name);
    EXPECT_EQ(found->GetAlgorithm(), calgRSA);
    EXPECT_EQ(found->GetKeyBitLen(), 1024u);
    EXPECT_FALSE(found->GetIsMachineKey());
    EXPECT_FALSE(found->ToBytes(caktPublic, cakfCNG).IsEmpty());

    EXPECT_FALSE(FStore->FindKey(u"K1"));
    try {
        FStore->OpenKey(u"K1");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Key not found!");
    }
}

TEST_F(KeyStoreTest, AMachineKeyStaysOutOfTheUsersKeySet)
{
    Ref<IKzNCryptKeyStore> machine = TKzNCrypt::OpenKeyStore(u"", true);
    Ref<IKzNCryptKey> key = machine->GenerateKey(calgECDSA_P256, 0, false);
    EXPECT_TRUE(key->GetIsMachineKey());
    EXPECT_FALSE(FStore->FindKey(key->GetKeyName()));
    Ref<IKzNCryptKey> found = machine->OpenKey(key->GetKeyName());
    EXPECT_TRUE(found->GetIsMachineKey());
    EXPECT_EQ(found->GetKeyBitLen(), 256u);
}

// The outside judge: the openssl command reads the exported public key and checks a signature
// that the stored key made.
struct SignCase
{
    TKzCryptAlgorithm Algorithm;
    Cardinal Bits;
    TKzCryptASymKeyFormat Format;
};

class PublicKeyExport : public KeyStoreTest, public ::testing::WithParamInterface<SignCase>
{
};

TEST_P(PublicKeyExport, OpenSslVerifiesWhatTheStoredKeySigned)
{
    const SignCase c = GetParam();
    // Not exportable: the public half still leaves the store.
    Ref<IKzNCryptKey> key = FStore->GenerateKey(c.Algorithm, c.Bits, false);
    const std::string data = "signed by a stored key";
    const TKzBytes digest = Sha256(data);
    TKzBytes signature = key->SignHash(digest, calgSHA256);
    const bool rsa = c.Algorithm == calgRSA;
    if (!rsa) signature = EcdsaSignatureToDER(signature);

    const TKzBytes pub = key->ToBytes(caktPublic, c.Format);
    if (c.Format == cakfPEM) {
        const String pem = key->ToPEM(caktPublic);
        EXPECT_EQ(pem.substr(0, 28), u"-----BEGIN PUBLIC KEY-----\r\n");
        EXPECT_EQ(pub.ToString(true), pem);
    }
    const std::string form = c.Format == cakfPEM ? "PEM" : "DER";
    const std::string command = "openssl pkeyutl -verify -pubin -keyform " + form + " -inkey '" +
                                Write("pub", pub) + "' -in '" + Write("digest", digest) + "' -sigfile '" +
                                Write("sig", signature) + "'" + (rsa ? " -pkeyopt digest:sha256" : "") +
                                " 2>&1";
    int status = -1;
    const std::string out = Shell(command, &status);
    EXPECT_EQ(status, 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Algorithms, PublicKeyExport,
                         ::testing::Values(SignCase{calgRSA, 2048, cakfPEM}, SignCase{calgRSA, 1024, cakfDER},
                                           SignCase{calgECDSA_P256, 0, cakfDER},
                                           SignCase{calgECDSA_P384, 0, cakfPEM},
                                           SignCase{calgECDSA_P521, 0, cakfDER}));

TEST_F(KeyStoreTest, APrivateKeyLeavesTheStoreOnlyWhenExportable)
{
    Ref<IKzNCryptKey> locked = FStore->GenerateKey(calgRSA, 1024, false);
    EXPECT_THROW(locked->ToBytes(caktPrivate, cakfCNG), EKzNCryptException);
    EXPECT_THROW(locked->ToPEM(caktPrivate), EKzNCryptException);

    const String pem = FStore->GenerateKey(calgRSA, 1024, true)->ToPEM(caktPrivate);
    EXPECT_EQ(pem.substr(0, 33), u"-----BEGIN RSA PRIVATE KEY-----\r\n");
    EXPECT_EQ(pem.substr(33 + 64, 2), u"\r\n");
    int status = -1;
    const std::string out =
        Shell("openssl rsa -check -noout -in '" + Write("key.pem", ToUtf8(pem)) + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;

    const String ec = FStore->GenerateKey(calgECDSA_P256, 0, true)->ToPEM(caktPrivate);
    EXPECT_EQ(ec.substr(0, 40), u"-----BEGIN ECDSA_P256 PRIVATE KEY-----\r\n");
}

TEST_F(KeyStoreTest, AKeyFromOpenSslIsStoredAndSigns)
{
    const std::string pemPath = FHome + "/theirs.pem";
    int status = -1;
    Shell("openssl genrsa -traditional -out '" + pemPath + "' 2048 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(pemPath, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // PEM data is taken as RSA, whatever the algorithm says.
    Ref<IKzNCryptKey> key = FStore->ImportKey(calgDH, cakfPEM, TKzBytes::Create(FromUtf8(pem), true));
    EXPECT_EQ(key->GetAlgorithm(), calgRSA);
    EXPECT_TRUE(std::regex_match(ToUtf8(key->GetKeyName()), kGeneratedName));
    ASSERT_TRUE(FStore->FindKey(key->GetKeyName()));

    const std::string data = "imported";
    const TKzBytes signature = FStore->OpenKey(key->GetKeyName())->SignHash(Sha256(data), calgSHA256);
    Shell("openssl dgst -sha256 -prverify '" + pemPath + "' -signature '" + Write("sig", signature) + "' '" +
              Write("data", data) + "' >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0);

    // The transport form carries the key into a key of its own, without a name.
    Ref<IKzNCryptKey> copy = FStore->ImportOpaqueKey(key->ToBytes(caktPrivate, cakfOpaque));
    EXPECT_EQ(copy->GetKeyName(), u"");
    EXPECT_EQ(copy->ToBytes(caktPublic, cakfCNG), key->ToBytes(caktPublic, cakfCNG));
}

TEST_F(KeyStoreTest, FormatsAnAlgorithmCannotTakeAreRefused)
{
    const TKzBytes data = TKzBytes::Create(u"x", true);
    const struct
    {
        TKzCryptAlgorithm Algorithm;
        TKzCryptASymKeyFormat Format;
        const char16_t* Message;
    } cases[] = {
        {calgDH, cakfDER, u"Only RSA keys can be imported from DER or PEM!"},
        {calgDSA, cakfDER, u"Only RSA keys can be imported from DER or PEM!"},
        {calgECDSA_P256, cakfCSP, u"Eliptic Key Keys can only be imported in the BCrypt format!"},
        {calgECDH_P384, cakfDER, u"Eliptic Key Keys can only be imported in the BCrypt format!"},
        {calgAES, cakfCNG, u"Unsupported Algorithm!"},
    };
    for (const auto& c : cases) {
        try {
            FStore->ImportKey(c.Algorithm, c.Format, data);
            ADD_FAILURE() << ToUtf8(c.Message);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    EXPECT_THROW(FStore->ImportKey(calgRSA, cakfCNG, TKzBytes()), EAssertionFailed);
    try {
        FStore->GenerateKey(calgECDSA_P256, 0, true)->ToBytes(caktPrivate, cakfCSP);
        ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Eliptic Key Keys can only be exported in the BCrypt format!");
    }
}

TEST_F(KeyStoreTest, AnotherProcessSignsWithAStoredKey)
{
    Ref<IKzNCryptKey> key = FStore->GenerateKey(calgRSA, 2048, false);
    const std::string data = "second process";
    const TKzBytes digest = Sha256(data);
    int status = -1;
    const std::string hex = Shell(std::string(KZ_NCRYPT_SECOND_PROCESS) + " " + ToUtf8(key->GetKeyName()) +
                                      " " + ToUtf8(digest.Encode(TKzBinEncoding::beHex)),
                                  &status);
    ASSERT_EQ(status, 0);
    const TKzBytes signature = TKzBytes::Decode(FromUtf8(hex), TKzBinEncoding::beHex);
    Shell("openssl dgst -sha256 -verify '" + Write("pub.pem", ToUtf8(key->ToPEM(caktPublic))) +
              "' -signature '" + Write("sig", signature) + "' '" + Write("data", data) + "' >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0);
}

TEST_F(KeyStoreTest, KeysMadeInOneMillisecondGetNamesOfTheirOwn)
{
    // In one process: back to back, most of them within the same millisecond.
    std::set<String> names;
    for (int i = 0; i < 20; ++i)
        names.insert(FStore->GenerateKey(calgECDSA_P256, 0, false)->GetKeyName());
    EXPECT_EQ(names.size(), 20u);

    // Two processes that start in one millisecond take the same numbers; the later one moves on.
    // Running this process's numbers well ahead of the clock before the fork makes both count
    // from the same number for the whole test.
    constexpr int kEach = 10;
    for (int i = 0; i < 20000; ++i)
        NextKeyNumber();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(gate[1]);
        char go = 0;
        (void)!read(gate[0], &go, 1);
        try {
            Ref<IKzNCryptKeyStore> store = TKzNCrypt::OpenKeyStore(u"", false);
            for (int i = 0; i < kEach; ++i)
                store->GenerateKey(calgECDSA_P256, 0, false);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    close(gate[0]);
    (void)!write(gate[1], "g", 1);
    close(gate[1]);
    for (int i = 0; i < kEach; ++i)
        names.insert(FStore->GenerateKey(calgECDSA_P256, 0, false)->GetKeyName());
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Every key the two made is in the store under a name of its own.
    EXPECT_EQ(names.size(), 20u + kEach);
    const std::set<String> stored = StoredKeyNames(FStore->GetHandle());
    EXPECT_EQ(stored.size(), 20u + 2 * kEach);
    for (const String& name : names)
        EXPECT_EQ(stored.count(name), 1u) << ToUtf8(name);
}

} // namespace
} // namespace kz::cng::test
