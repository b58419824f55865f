// The certificate, message and signer wrappers on the real layer.
#include "Openssl.h"

#include <uKzWinCrypt.h>

#include <kz/rtl/System.h>

namespace kz::capi::test {
namespace {

using Wrappers = StoreTest;

/// A memory store and the certificates taken from it, freed in every case.
struct TMemoryStore
{
    HCERTSTORE Store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, nullptr);
    ~TMemoryStore() { CertCloseStore(Store, CERT_CLOSE_STORE_FORCE_FLAG); }
};

PCCERT_CONTEXT AddDer(HCERTSTORE store, const TBytes& der)
{
    PCCERT_CONTEXT added = nullptr;
    CertAddEncodedCertificateToStore(store, kCertMsgEncoding, der.data(), static_cast<DWORD>(der.size()),
                                     CERT_STORE_ADD_NEW, &added);
    return added;
}

TEST_F(Wrappers, StoreFindsByHashAndKeepsPropertiesAndNames)
{
    TTestCert cert = MakeSelfSigned(Home(), "alice", "/CN=Alice Example/O=Kz Test");
    Shell("openssl x509 -in " + cert.CertPath + " -outform DER -out " + Path("alice.der"));
    const std::string fingerprint =
        Shell("openssl x509 -in " + cert.CertPath + " -noout -fingerprint -sha1 | sed 's/.*=//; s/://g'");
    TMemoryStore memory;
    PCCERT_CONTEXT added = AddDer(memory.Store, ReadBytes(Path("alice.der")));
    ASSERT_NE(added, nullptr);

    // Nothing matches a hash of zeros, and that is no error.
    Byte zeros[20] = {};
    TCRYPTOAPI_BLOB none{sizeof zeros, zeros};
    EXPECT_EQ(
        CertFindCertificateInStore(memory.Store, kCertMsgEncoding, 0, CERT_FIND_SHA1_HASH, &none, nullptr),
        nullptr);

    // The SHA-1 property is the fingerprint that openssl computes, and finds the certificate.
    DWORD size = 0;
    TKzCryptBuffer hash = CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, size);
    ASSERT_TRUE(hash);
    EXPECT_EQ(Hex(TBytes(hash.get(), hash.get() + size)) + "\n", fingerprint);
    TCRYPTOAPI_BLOB byHash{size, hash.get()};
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(memory.Store, kCertMsgEncoding, 0, CERT_FIND_SHA1_HASH, &byHash, nullptr);
    ASSERT_NE(found, nullptr);
    CertFreeCertificateContext(found);

    // A property the context lacks: nil and size 0 (allocated), 0 (sized), never an exception.
    size = 99;
    EXPECT_FALSE(CertGetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(CertGetCertificateContextProperty(added, CERT_KEY_PROV_INFO_PROP_ID, nullptr, 0), 0u);

    String friendly = u"Alice's certificate";
    TCRYPTOAPI_BLOB value{static_cast<DWORD>((friendly.size() + 1) * 2),
                          reinterpret_cast<Byte*>(friendly.data())};
    CertSetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, 0, &value);
    TKzCryptBuffer read = CertGetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, size);
    ASSERT_TRUE(read);
    EXPECT_EQ(String(reinterpret_cast<const char16_t*>(read.get())), friendly);

    EXPECT_EQ(CertGetNameString(added, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr), u"Alice Example");
    const String subject = CertNameToStr(kCertMsgEncoding, added->pCertInfo->Subject, CERT_X500_NAME_STR);
    EXPECT_NE(subject.find(u"CN=Alice Example"), String::npos) << ToUtf8(subject);
    EXPECT_NE(subject.find(u"O=Kz Test"), String::npos) << ToUtf8(subject);
    CertFreeCertificateContext(added);
}

TEST_F(Wrappers, ValidUsagesAreTheExtendedKeyUsagesOrAllOfThem)
{
    struct TCase
    {
        const char* Name;
        std::string Extension;
        Integer Count;
        TObjIds Usages;
    };
    const TCase cases[] = {
        {"any", "", -1, {}},
        {"tls",
         "-addext extendedKeyUsage=serverAuth,clientAuth",
         2,
         {"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2"}},
    };
    for (const TCase& c : cases) {
        TTestCert cert = MakeSelfSigned(Home(), c.Name, "/CN=Usage", 2048, c.Extension);
        Shell("openssl x509 -in " + cert.CertPath + " -outform DER -out " + Path("u.der"));
        TMemoryStore memory;
        PCCERT_CONTEXT context = AddDer(memory.Store, ReadBytes(Path("u.der")));
        Integer count = 0;
        EXPECT_EQ(CertGetValidUsages(1, &context, count), c.Usages) << c.Name;
        EXPECT_EQ(count, c.Count) << c.Name;
        CertFreeCertificateContext(context);
    }
}

TEST_F(Wrappers, AlgorithmIdentifiersTurnIntoObjectIdentifiers)
{
    EXPECT_STREQ(CertAlgIdToOID(CALG_SHA1), "1.3.14.3.2.26");
    try {
        CertAlgIdToOID(1);
        FAIL() << "no exception";
    } catch (const EKzCryptException& e) {
        EXPECT_EQ(e.Message(), u"Failed to get the Object Identifier for AlgID: 1!");
        EXPECT_EQ(static_cast<LongWord>(e.ErrorCode()), CRYPT_E_UNKNOWN_ALGO);
    }
}

TEST_F(Wrappers, MalformedCertificateRaisesTheMappedException)
{
    const Byte junk[] = {0x30, 0x03, 0x02, 0x01};
    try {
        CertCreateCertificateContext(kCertMsgEncoding, junk, sizeof junk);
        FAIL() << "no exception";
    } catch (const EKzCryptException& e) {
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_NE(e.Message().find(u"CertCreateCertificateContext"), String::npos);
    }
}

/// A certificate with its key, through the layer's PFX import.
struct TSigner
{
    HCERTSTORE Store = nullptr;
    PCCERT_CONTEXT Cert = nullptr;
    ~TSigner()
    {
        if (Cert) CertFreeCertificateContext(Cert);
        if (Store) CertCloseStore(Store, CERT_CLOSE_STORE_FORCE_FLAG);
    }
};

void LoadSigner(const std::string& pfx, const TTestCert& cert, TSigner& signer)
{
    Shell("openssl pkcs12 -export -passout pass:pw -in " + cert.CertPath + " -inkey " + cert.KeyPath +
          " -out " + pfx);
    TBytes bytes = ReadBytes(pfx);
    TCRYPTOAPI_BLOB blob{static_cast<DWORD>(bytes.size()), bytes.data()};
    signer.Store = PFXImportCertStore(&blob, u"pw", CRYPT_EXPORTABLE | PKCS12_NO_PERSIST_KEY);
    signer.Cert = CertEnumCertificatesInStore(signer.Store, nullptr);
}

TEST_F(Wrappers, SignedMessageCrossesWithOpensslAndVerifies)
{
    TTestCert cert = MakeSelfSigned(Home(), "signer", "/CN=Signer");
    TSigner signer;
    LoadSigner(Path("signer.pfx"), cert, signer);
    ASSERT_NE(signer.Cert, nullptr);

    static char sha256[] = "2.16.840.1.101.3.4.2.1";
    TCRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = kCertMsgEncoding;
    para.pSigningCert = signer.Cert;
    para.HashAlgorithm.pszObjId = sha256;
    para.cMsgCert = 1;
    para.rgpMsgCert = &signer.Cert;
    const std::string content = "content signed through the wrappers";
    const Byte* items[] = {reinterpret_cast<const Byte*>(content.data())};
    DWORD sizes[] = {static_cast<DWORD>(content.size())};
    DWORD signedSize = 0;
    TKzCryptBuffer message = CryptSignMessage(&para, 0, 1, items, sizes, signedSize);
    ASSERT_TRUE(message);
    WriteText(Path("msg.p7"), std::string(reinterpret_cast<const char*>(message.get()), signedSize));
    int status = -1;
    EXPECT_EQ(
        Shell("openssl cms -verify -noverify -inform DER -in " + Path("msg.p7") + " 2>/dev/null", &status),
        content);
    EXPECT_EQ(status, 0);

    // A successful count raises nothing, whatever error the thread held before.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(CryptGetMessageSignerCount(kCertMsgEncoding, message.get(), signedSize), 1);

    TCRYPT_VERIFY_MESSAGE_PARA verify{sizeof verify, kCertMsgEncoding, 0, nullptr, nullptr};
    DWORD decodedSize = 0;
    PCCERT_CONTEXT who = nullptr;
    TKzCryptBuffer decoded =
        CryptVerifyMessageSignature(&verify, 0, message.get(), signedSize, decodedSize, &who);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.get()), decodedSize), content);
    ASSERT_NE(who, nullptr);
    EXPECT_EQ(CertGetNameString(who, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr), u"Signer");
    CertFreeCertificateContext(who);
}

TEST_F(Wrappers, SignerCountOfAnEnvelopedMessageRaisesItsOwnClass)
{
    TTestCert cert = MakeSelfSigned(Home(), "recipient", "/CN=Recipient");
    TBytes enveloped = OpensslEnveloped(Home(), {cert}, "for the recipient");
    ASSERT_FALSE(enveloped.empty());
    EXPECT_THROW(
        CryptGetMessageSignerCount(kCertMsgEncoding, enveloped.data(), static_cast<DWORD>(enveloped.size())),
        EKzCRYPT_INVALID_MSG_TYPE);
}

TEST_F(Wrappers, MessageParametersRaiseOrAnswerNilAsAsked)
{
    TTestCert signer = MakeSelfSigned(Home(), "signer", "/CN=Params");
    TBytes bytes = OpensslSigned(Home(), signer, "signed content", false);
    HCRYPTMSG message = CryptMsgOpenToDecode(kCertMsgEncoding, 0, 0, nullptr);
    CryptMsgUpdate(message, bytes.data(), static_cast<DWORD>(bytes.size()), 1);

    DWORD size = 0;
    TKzCryptBuffer content = CryptMsgGetParam(message, CMSG_CONTENT_PARAM, 0, size, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.get()), size), "signed content");
    // A signed message has no recipients: nil and size 0 when told not to raise, else its class.
    size = 5;
    EXPECT_FALSE(CryptMsgGetParam(message, CMSG_RECIPIENT_COUNT_PARAM, 0, size, false));
    EXPECT_EQ(size, 0u);
    EXPECT_THROW(CryptMsgGetParam(message, CMSG_RECIPIENT_COUNT_PARAM, 0, size, true),
                 EKzCRYPT_INVALID_MSG_TYPE);
    DWORD signers = 0;
    EXPECT_EQ(CryptMsgGetParam(message, CMSG_SIGNER_COUNT_PARAM, 0, &signers, sizeof signers),
              sizeof signers);
    EXPECT_EQ(signers, 1u);
    CryptMsgClose(message);
}

TEST_F(Wrappers, DetachedVerificationAnswersFalseForOtherContent)
{
    TTestCert cert = MakeSelfSigned(Home(), "signer", "/CN=Detached");
    TBytes signature = OpensslSigned(Home(), cert, "the signed bytes", true);
    ASSERT_FALSE(signature.empty());
    TCRYPT_VERIFY_MESSAGE_PARA verify{sizeof verify, kCertMsgEncoding, 0, nullptr, nullptr};
    auto verifies = [&](const std::string& data) {
        const Byte* items[] = {reinterpret_cast<const Byte*>(data.data())};
        DWORD sizes[] = {static_cast<DWORD>(data.size())};
        return CryptVerifyDetachedMessageSignature(
            &verify, 0, signature.data(), static_cast<DWORD>(signature.size()), 1, items, sizes, nullptr);
    };
    EXPECT_TRUE(verifies("the signed bytes"));
    EXPECT_FALSE(verifies("other bytes"));
}

TEST_F(Wrappers, SignerFunctionsReportTheirHresult)
{
    // Signing a file is not supported by the layer; the HRESULT comes back as code and text.
    TSIGNER_FILE_INFO file{sizeof file, u"/nonexistent/program.exe", nullptr};
    DWORD index = 0;
    TSIGNER_SUBJECT_INFO subject{};
    subject.cbSize = sizeof subject;
    subject.pdwIndex = &index;
    subject.dwSubjectChoice = SIGNER_SUBJECT_FILE;
    subject.pSignerFileInfo = &file;
    TSIGNER_CERT signerCert{};
    signerCert.cbSize = sizeof signerCert;
    TSIGNER_SIGNATURE_INFO signature{};
    signature.cbSize = sizeof signature;
    try {
        SignerSignEx(0, &subject, &signerCert, &signature, nullptr, String(), nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const EKzCryptException& e) {
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_EQ(e.Message(), Format(u"SignerSignEx: Unknown crypt error %d", {e.ErrorCode()}));
    }
}

} // namespace
} // namespace kz::capi::test
