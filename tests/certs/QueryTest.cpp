// What CryptQueryObject tells of files and blobs of the openssl command, serialized store elements, and
// PKCS #8 keys into containers.

#include "CertSupport.h"
#include "CryptoApi.h"
#include "WinEncode.h"

#include <gtest/gtest.h>
#include <kz/rtl/Rtl.h>

#include <string>

namespace kz::cng::test {
namespace {

// Asks CryptQueryObject what openssl's output contains, then feeds serialized elements and a PKCS
// #8 key to the calls that take them. The files are made once for the suite and shared through the
// static folder_, so tests change only copies in memory. Query wraps the call for blobs and
// gathers its outputs in an Answer, whose store and context the caller must release. The mask sets
// bits 1 to 13; a content kind is asked for by the bit of its own number, as in the 1u <<
// expressions below.
constexpr DWORD kAllContent = 0x3FFE;

class Queries : public DataFolders
{
protected:
    static void SetUpTestSuite()
    {
        folder_ = ScratchFolder("kz-queries");
        // The later commands use k.pem and c.pem from the first one, and && stops the chain at the
        // first failure.
        ASSERT_TRUE(Shell(
            folder_,
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -subj '/CN=queried' -days 2"
            " && openssl x509 -in c.pem -outform DER -out c.der"
            " && openssl req -new -key k.pem -subj '/CN=asked' -outform DER -out r.der"
            " && echo hi > m.txt && openssl cms -sign -in m.txt -signer c.pem -inkey k.pem -outform DER"
            " -out s.p7"
            " && openssl pkcs12 -export -in c.pem -inkey k.pem -passout pass:pw -out p.pfx"
            " && openssl pkcs8 -topk8 -nocrypt -in k.pem -outform DER -out k8.der"
            " && openssl pkey -in k.pem -pubout -outform DER -out pub.der"));
    }

    // The error is 0 on success. The store and the context are null where the query gave none, and
    // otherwise belong to the caller.
    struct Answer
    {
        BOOL ok;
        DWORD content, format, error;
        HCERTSTORE store;
        const void* context;
    };
    static Answer Query(const Bytes& data, DWORD expected = kAllContent,
                        DWORD formats = CERT_QUERY_FORMAT_FLAG_ALL)
    {
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(data.size()), const_cast<uint8_t*>(data.data())};
        // Zeroed so that outputs the call does not set read as null, which the callers test before
        // releasing them.
        Answer a{};
        DWORD encoding = 0;
        // The null stands for the message handle: none is asked for, so a signed message leaves
        // nothing more to close.
        a.ok = CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, expected, formats, 0, &encoding, &a.content,
                                &a.format, &a.store, nullptr, &a.context);
        a.error = a.ok ? 0 : kz::GetLastError();
        return a;
    }

    static std::string folder_;
};
std::string Queries::folder_;

TEST_F(Queries, TellWhatABlobHoldsAndInWhichForm)
{
    struct Case
    {
        const char* file;
        DWORD content, format;
    };
    const Case cases[] = {
        {"c.der", CERT_QUERY_CONTENT_CERT, CERT_QUERY_FORMAT_BINARY},
        {"c.pem", CERT_QUERY_CONTENT_CERT, CERT_QUERY_FORMAT_BASE64_ENCODED},
        {"r.der", CERT_QUERY_CONTENT_PKCS10, CERT_QUERY_FORMAT_BINARY},
        {"s.p7", CERT_QUERY_CONTENT_PKCS7_SIGNED, CERT_QUERY_FORMAT_BINARY},
        {"p.pfx", CERT_QUERY_CONTENT_PFX, CERT_QUERY_FORMAT_BINARY},
    };
    for (const Case& c : cases) {
        Answer a = Query(ReadFile(folder_ + "/" + c.file));
        EXPECT_TRUE(a.ok) << c.file;
        EXPECT_EQ(a.content, c.content) << c.file;
        EXPECT_EQ(a.format, c.format) << c.file;
        // Of the kinds in the table only a certificate comes with a context, which is why the cast
        // holds.
        if (a.context != nullptr) CertFreeCertificateContext(static_cast<PCCERT_CONTEXT>(a.context));
        // The row for c.pem is compared with c.der as well, since the store holds the decoded
        // certificate and not its text.
        if (a.store != nullptr) {
            // A certificate comes with a store that holds it; a signed message with the signer's certificate.
            EXPECT_EQ(Certificates(a.store), std::vector<Bytes>{ReadFile(folder_ + "/c.der")}) << c.file;
            CertCloseStore(a.store, 0);
        }
    }

    // The certificate is valid, but the mask admits only signed messages, so the answer must be no
    // match.
    const Answer wrongKind = Query(ReadFile(folder_ + "/c.der"), 1u << CERT_QUERY_CONTENT_PKCS7_SIGNED);
    EXPECT_FALSE(wrongKind.ok);
    EXPECT_EQ(wrongKind.error, CRYPT_E_NO_MATCH);
    // Here the content would be accepted, but the binary form is not among the formats allowed.
    const Answer textOnly =
        Query(ReadFile(folder_ + "/c.der"), kAllContent, CERT_QUERY_FORMAT_FLAG_BASE64_ENCODED);
    EXPECT_FALSE(textOnly.ok);
    // The header announces 3 bytes of content and only 2 follow.
    const Answer noise = Query(Bytes{0x30, 0x03, 0x02, 0x01});
    EXPECT_FALSE(noise.ok);
    EXPECT_EQ(noise.error, CRYPT_E_NO_MATCH);
}

TEST_F(Queries, ASignedMessageIsOpenedForReading)
{
    const Bytes message = ReadFile(folder_ + "/s.p7");
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(message.size()), const_cast<uint8_t*>(message.data())};
    HCERTSTORE store = nullptr;
    HCRYPTMSG handle = nullptr;
    // Outputs that are not wanted are passed as null. The message and the store are separate
    // results, and both are closed below.
    ASSERT_TRUE(CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, 1u << CERT_QUERY_CONTENT_PKCS7_SIGNED,
                                 CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &handle,
                                 nullptr));
    ASSERT_NE(handle, nullptr);
    DWORD type = 0, size = sizeof type;
    ASSERT_TRUE(CryptMsgGetParam(handle, CMSG_TYPE_PARAM, 0, &type, &size));
    EXPECT_EQ(type, CMSG_SIGNED);
    CryptMsgClose(handle);
    CertCloseStore(store, 0);
}

TEST_F(Queries, AFileIsReadByItsName)
{
    const String name = FromUtf8(folder_ + "/c.pem");
    DWORD content = 0;
    const void* context = nullptr;
    // No store is asked for here, and the context can still be used on its own.
    ASSERT_TRUE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, name.c_str(), kAllContent,
                                 CERT_QUERY_FORMAT_FLAG_ALL, 0, nullptr, &content, nullptr, nullptr, nullptr,
                                 &context));
    EXPECT_EQ(content, CERT_QUERY_CONTENT_CERT);
    Context c(static_cast<PCCERT_CONTEXT>(context));
    EXPECT_EQ(NameText(c.Get()->pCertInfo->Subject, CERT_X500_NAME_STR), u"CN=queried");
    const String missing = FromUtf8(folder_ + "/none.pem");
    EXPECT_FALSE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, missing.c_str(), kAllContent,
                                  CERT_QUERY_FORMAT_FLAG_ALL, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr));
}

// Appends one entry of a serialized element: a header of three DWORDs, the id, the value 1 and the
// data's length, and then the data. The ten characters of "Serialized" take 20 bytes, so their
// entry has 12 + 20 = 32.
void AppendEntry(Bytes& out, DWORD id, const Bytes& data)
{
    const DWORD header[3] = {id, 1, static_cast<DWORD>(data.size())};
    const auto* bytes = reinterpret_cast<const uint8_t*>(header);
    out.insert(out.end(), bytes, bytes + sizeof header);
    out.insert(out.end(), data.begin(), data.end());
}

TEST_F(Queries, SerializedElementsAddTheirObjectWithItsProperties)
{
    const std::u16string friendly = u"Serialized";
    Bytes element;
    // The property goes in ahead of the certificate it belongs to. Its text is stored without a
    // terminating zero.
    AppendEntry(element, CERT_FRIENDLY_NAME_PROP_ID,
                Bytes(reinterpret_cast<const uint8_t*>(friendly.data()),
                      reinterpret_cast<const uint8_t*>(friendly.data() + friendly.size())));
    AppendEntry(element, CERT_CERT_PROP_ID, ReadFile(folder_ + "/c.der"));
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    // A value that is no expected result, so the check below proves that the call set it.
    DWORD type = 99;
    const void* context = nullptr;
    ASSERT_TRUE(CertAddSerializedElementToStore(store, element.data(), static_cast<DWORD>(element.size()),
                                                CERT_STORE_ADD_NEW, 0, CERT_STORE_ALL_CONTEXT_FLAG, &type,
                                                &context));
    EXPECT_EQ(type, CERT_STORE_CERTIFICATE_CONTEXT);
    Context added(static_cast<PCCERT_CONTEXT>(context));
    DWORD size = 0;
    ASSERT_TRUE(CertGetCertificateContextProperty(added.Get(), CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size));
    // The size is in bytes: 20 bytes make 10 characters, with no terminator to cut off.
    std::u16string name(size / 2, u'\0');
    CertGetCertificateContextProperty(added.Get(), CERT_FRIENDLY_NAME_PROP_ID, name.data(), &size);
    EXPECT_EQ(name, friendly);
    EXPECT_EQ(Certificates(store).size(), 1u);

    // A truncated element, and one of a kind the caller does not take, add nothing.
    type = 99;
    // One byte short, the certificate's entry claims more data than is left. CERT_STORE_ADD_ALWAYS
    // rules out the copy already in the store as the reason for the failure.
    EXPECT_FALSE(CertAddSerializedElementToStore(
        store, element.data(), static_cast<DWORD>(element.size() - 1), CERT_STORE_ADD_ALWAYS, 0,
        CERT_STORE_ALL_CONTEXT_FLAG, &type, nullptr));
    // A failed call resets the type, so the 99 must be gone.
    EXPECT_EQ(type, 0u);
    // The element is whole this time, but the caller takes only revocation lists and it holds a
    // certificate.
    EXPECT_FALSE(CertAddSerializedElementToStore(store, element.data(), static_cast<DWORD>(element.size()),
                                                 CERT_STORE_ADD_ALWAYS, 0, CERT_STORE_CRL_CONTEXT_FLAG, &type,
                                                 nullptr));
    EXPECT_EQ(Certificates(store).size(), 1u);
    CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
}

TEST_F(Queries, APkcs8KeyGoesIntoTheExchangePairOfAContainer)
{
    Bytes der = ReadFile(folder_ + "/k8.der");
    CRYPT_PKCS8_IMPORT_PARAMS params{};
    // The structure only points at the bytes of der, which must stay in place until the import
    // returns.
    params.PrivateKey = {static_cast<DWORD>(der.size()), der.data()};
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptImportPKCS8(params, capi::CRYPT_EXPORTABLE, &provider, nullptr));
    DWORD size = 0;
    ASSERT_TRUE(CryptExportPublicKeyInfo(provider, 1, X509_ASN_ENCODING, nullptr, &size));
    // One buffer holds the structure and the data its pointers refer to, so it needs the full
    // reported size and not just that of the structure.
    Bytes info(size);
    ASSERT_TRUE(CryptExportPublicKeyInfo(provider, 1, X509_ASN_ENCODING,
                                         reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()), &size));
    // Encoding the information again gives DER that can be compared byte for byte with the public
    // key openssl wrote.
    DWORD encodedSize = 0;
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(X509_PUBLIC_KEY_INFO),
                                    info.data(), 0, nullptr, nullptr, &encodedSize));
    Bytes encoded(encodedSize);
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(X509_PUBLIC_KEY_INFO),
                                    info.data(), 0, nullptr, encoded.data(), &encodedSize));
    EXPECT_EQ(encoded, ReadFile(folder_ + "/pub.der"));
    capi::CryptReleaseContext(provider, 0);

    // One changed byte in the middle leaves the length as it was, and the import must still refuse
    // the key.
    der[der.size() / 2] ^= 0xFF;
    params.PrivateKey = {static_cast<DWORD>(der.size()), der.data()};
    EXPECT_FALSE(CryptImportPKCS8(params, 0, &provider, nullptr));
}

} // namespace
} // namespace kz::cng::test
