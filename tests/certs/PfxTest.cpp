// PFX files both ways with the openssl command: modern and legacy ciphers, empty passwords, keys that do
// and do not export.

#include "CertSupport.h"

#include <kz/rtl/System.h>

#include <filesystem>

namespace kz::cng::test {
namespace {

// Passes PKCS #12 files between the openssl command and the PFX functions, in both directions.
// Before a test runs, SetUp leaves a P-256 key and its certificate in the folder user_; the test
// packs them into a PFX, and Import turns that into a store. ExpectKeyMatches then signs with the
// key linked to a certificate, so a wrong link shows as a bad signature. For the way back, Export
// writes a store to a file that openssl opens. The folder crypto/keys under user_ shows whether an
// import stored a key.
class Pfx : public DataFolders
{
protected:
    void SetUp() override
    {
        // The tests rely on the names k.pem and c.pem. With -nodes the key stays unencrypted, so
        // later commands can read it without a passphrase. A failed assertion here keeps the test
        // body from running.
        ASSERT_TRUE(
            Shell(user_, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem "
                         "-subj /CN=pfx -days 3 -out c.pem"));
    }
    // A null password is handed on as null, not as an empty string. The caller closes the store it
    // gets.
    HCERTSTORE Import(const std::string& file, const char16_t* password, DWORD flags = 0)
    {
        Bytes pfx = ReadFile(user_ + "/" + file);
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), pfx.data()};
        return PFXImportCertStore(&blob, password, flags);
    }
    bool Export(HCERTSTORE store, const char16_t* password, DWORD flags, const std::string& file)
    {
        CRYPT_DATA_BLOB blob{0, nullptr};
        // With no buffer in the blob, the first call only reports the size needed.
        if (!PFXExportCertStoreEx(store, &blob, password, nullptr, flags)) return false;
        Bytes pfx(blob.cbData);
        blob.pbData = pfx.data();
        if (!PFXExportCertStoreEx(store, &blob, password, nullptr, flags)) return false;
        // The second call leaves the count it wrote in cbData, and the file gets just that many
        // bytes. The write comes last, so a failed export leaves no file behind.
        pfx.resize(blob.cbData);
        WriteFile(user_ + "/" + file, pfx);
        return true;
    }
    /// Signs with the certificate's key, found as the import linked it, and has OpenSSL check the signature
    /// against the certificate's public key.
    void ExpectKeyMatches(PCCERT_CONTEXT c)
    {
        NCRYPT_KEY_HANDLE key = 0;
        DWORD size = sizeof key;
        // Declared outside the branch so that a key opened by name stays open until Sign has used
        // it.
        Handle opened;
        // An import links a key either by a live handle or by the name of a stored container. The
        // handle is tried first, and the name is the fallback.
        if (!CertGetCertificateContextProperty(c, CERT_NCRYPT_KEY_HANDLE_PROP_ID, &key, &size)) {
            size = 0;
            ASSERT_TRUE(CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
            std::vector<uint8_t> buffer(size);
            ASSERT_TRUE(
                CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
            // The strings of this structure lie in buffer too, so buffer must live until the key
            // has been opened.
            const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
            Handle provider(OpenProvider());
            ASSERT_EQ(NCryptOpenKey(provider.Get(), opened.Out(), info->pwszContainerName, 0, 0),
                      ERROR_SUCCESS);
            key = opened.Get();
        }
        const CRYPT_BIT_BLOB& point = c->pCertInfo->SubjectPublicKeyInfo.PublicKey;
        const uint8_t head[8] = {0x45, 0x43, 0x53, 0x31, 32, 0, 0, 0}; // ECDSA P-256 public blob
        // The point of a P-256 certificate is 65 bytes: a format byte, then X and Y of 32 bytes
        // each. The blob takes no format byte, so it is 8 + 65 - 1 = 72 bytes long.
        Bytes blob(8 + point.cbData - 1);
        std::copy(head, head + 8, blob.begin());
        std::copy(point.pbData + 1, point.pbData + point.cbData, blob.begin() + 8);
        const Bytes hash = Sha256({'p', 'f', 'x'});
        EXPECT_TRUE(OpenSslVerifies(blob, hash, Sign(key, hash)));
    }
    std::u16string FriendlyName(PCCERT_CONTEXT c)
    {
        // Zeroed first, so a certificate without the property gives an empty string. The size
        // passed below counts bytes, 128 here, not characters.
        char16_t name[64] = {};
        DWORD size = sizeof name;
        CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, name, &size);
        return name;
    }
};

TEST_F(Pfx, ImportsWhatOpensslExportsModernLegacyAndWithoutPassword)
{
    struct Case
    {
        const char* options;
        // PKCS #12 derives different keys from a null and an empty password, so a file made with
        // an empty one must open with both.
        const char16_t* password;
    } cases[] = {{"-passout pass:pw", u"pw"},
                 {"-legacy -passout pass:pw", u"pw"},
                 {"-passout pass:", nullptr},
                 {"-passout pass:", u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(
            Shell(user_, std::string("openssl pkcs12 -export -in c.pem -inkey k.pem -name Friendly ") +
                             c.options + " -out in.pfx"));
        HCERTSTORE store = Import("in.pfx", c.password);
        ASSERT_NE(store, nullptr) << std::hex << kz::GetLastError();
        Context cert(CertEnumCertificatesInStore(store, nullptr));
        ASSERT_NE(cert.Get(), nullptr);
        EXPECT_EQ(FriendlyName(cert.Get()), u"Friendly");
        ExpectKeyMatches(cert.Get());
        // Flag 0 lets the store close while cert still holds one of its contexts.
        CertCloseStore(store, 0);
    }
}

TEST_F(Pfx, AKeyWithoutALocalIdGoesToTheCertificateOfItsPublicKey)
{
    // Three bags and no local key identifier anywhere; the key's certificate comes last.
    ASSERT_TRUE(
        Shell(user_, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout other.key "
                     "-subj /CN=other -days 3 -out other.pem"));
    // The openssl command would write a local key identifier next to the key. Here the key goes in
    // with no certificate of its own, and both certificates go in as extras, with the wrong one
    // first. Taking the first certificate would therefore fail the test.
    ASSERT_TRUE(Shell(user_, "/usr/bin/python3 -c '"
                             "from cryptography import x509\n"
                             "from cryptography.hazmat.primitives import serialization as s\n"
                             "from cryptography.hazmat.primitives.serialization import pkcs12\n"
                             "key = s.load_pem_private_key(open(\"k.pem\", \"rb\").read(), None)\n"
                             "certs = [x509.load_pem_x509_certificate(open(f, \"rb\").read()) "
                             "for f in (\"other.pem\", \"c.pem\")]\n"
                             "open(\"bare.pfx\", \"wb\").write(pkcs12.serialize_key_and_certificates("
                             "None, key, None, certs, s.BestAvailableEncryption(b\"pw\")))'"));
    HCERTSTORE store = Import("bare.pfx", u"pw");
    ASSERT_NE(store, nullptr) << std::hex << kz::GetLastError();
    int certificates = 0;
    // The enumeration frees the context passed back to it, so c needs no release and must not be
    // kept past its round.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
        ++certificates;
        DWORD size = 0;
        const bool linked =
            CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
            CertGetCertificateContextProperty(c, CERT_NCRYPT_KEY_HANDLE_PROP_ID, nullptr, &size);
        char16_t name[64] = {};
        CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 64);
        // Both directions are checked: the certificate named pfx must have a key, and the one
        // named other must have none.
        EXPECT_EQ(linked, std::u16string(name) == u"pfx");
        if (linked) ExpectKeyMatches(c);
    }
    EXPECT_EQ(certificates, 2);
    CertCloseStore(store, 0);
}

TEST_F(Pfx, AWrongPasswordOrABrokenFileGivesNoStore)
{
    ASSERT_TRUE(
        Shell(user_, "openssl pkcs12 -export -in c.pem -inkey k.pem -passout pass:right -out in.pfx"));
    // Cleared so that the error checked below cannot be left over from an earlier call.
    kz::SetLastError(0);
    EXPECT_EQ(Import("in.pfx", u"wrong"), nullptr);
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PASSWORD));
    EXPECT_EQ(Import("in.pfx", nullptr), nullptr);
    Bytes pfx = ReadFile(user_ + "/in.pfx");
    // Half the file is gone, so the outer length runs past the end. The password is the right one,
    // which leaves the damage as the reason to fail.
    pfx.resize(pfx.size() / 2);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), pfx.data()};
    EXPECT_EQ(PFXImportCertStore(&blob, u"right", 0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(user_ + "/crypto/keys")) << "no key was stored";
}

TEST_F(Pfx, ExportsWhatOpensslImportsWhenTheKeyMayLeave)
{
    ASSERT_TRUE(Shell(user_, "openssl pkcs12 -export -in c.pem -inkey k.pem -name Friendly -passout pass:pw "
                             "-out in.pfx"));
    HCERTSTORE exportable = Import("in.pfx", u"pw", CRYPT_EXPORTABLE);
    ASSERT_NE(exportable, nullptr);
    ASSERT_TRUE(Export(exportable, u"out pw", EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY,
                       "out.pfx"));
    // Public keys are derived from the exported and the original private key and compared as
    // files, so a different PEM form of the same key does no harm.
    EXPECT_TRUE(Shell(
        user_, "openssl pkcs12 -in out.pfx -passin 'pass:out pw' -nodes -out back.pem && "
               "openssl pkey -in back.pem -pubout -out a.pub && openssl pkey -in k.pem -pubout -out b.pub "
               "&& cmp a.pub b.pub && openssl x509 -in back.pem -noout && grep -q 'friendlyName: Friendly' "
               "back.pem"));
    ASSERT_TRUE(Export(exportable, u"", 0, "nokey.pfx"));
    EXPECT_TRUE(Shell(user_, "openssl pkcs12 -in nokey.pfx -passin pass: -nodes | grep -q CERTIFICATE"));
    // This means something only together with the line before it: a failing openssl would also
    // leave grep without a match.
    EXPECT_FALSE(Shell(user_, "openssl pkcs12 -in nokey.pfx -passin pass: -nodes | grep -q 'PRIVATE KEY'"));
    CertCloseStore(exportable, 0);

    auto keyFiles = [&] {
        return std::distance(std::filesystem::directory_iterator(user_ + "/crypto/keys"),
                             std::filesystem::directory_iterator());
    };
    // Counted after the first import, which stored a key: the iterator throws if the folder does
    // not exist.
    const auto before = keyFiles();
    HCERTSTORE kept = Import("in.pfx", u"pw", PKCS12_NO_PERSIST_KEY);
    ASSERT_NE(kept, nullptr);
    {
        Context cert(CertEnumCertificatesInStore(kept, nullptr));
        ExpectKeyMatches(cert.Get());
    }
    // The key was imported without CRYPT_EXPORTABLE. The report flag turns that into a failure;
    // without the flag, the export below succeeds with the certificate alone.
    EXPECT_FALSE(
        Export(kept, u"x", EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY, "never.pfx"));
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(NTE_NOT_SUPPORTED));
    EXPECT_FALSE(std::filesystem::exists(user_ + "/never.pfx"));
    EXPECT_TRUE(Export(kept, u"x", EXPORT_PRIVATE_KEYS, "cert-only.pfx"))
        << "a key that may not leave is left out";
    CertCloseStore(kept, 0);
    EXPECT_EQ(keyFiles(), before) << "the key lived in the process only";
}

} // namespace
} // namespace kz::cng::test
