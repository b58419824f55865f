// Requests and certificates signed by keys of the key containers and of the key storage provider, judged
// by the openssl command; public-key information in and out of both.

#include "CertSupport.h"
#include "CryptoApi.h"
#include "WinEncode.h"

#include <gtest/gtest.h>
#include <kz/rtl/System.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace kz::cng::test {
namespace {

// Makes names, requests and certificates with keys from CryptoAPI contexts and from the key
// storage provider, and lets openssl judge them. A key travels as a plain integer handle with a
// key spec that tells the two kinds apart. NameOf and PublicKeyInfo supply the parts, and
// SignAndEncode or the separate encoding and signing calls join them into DER. The system calls
// are mostly made twice, first for the size and then for the data. The structures hold pointers
// and not copies, so the buffers behind them must outlive the call that encodes them.
Bytes NameOf(const char16_t* text)
{
    DWORD size = 0;
    EXPECT_TRUE(
        CertStrToNameW(X509_ASN_ENCODING, text, CERT_X500_NAME_STR, nullptr, nullptr, &size, nullptr));
    Bytes name(size);
    EXPECT_TRUE(
        CertStrToNameW(X509_ASN_ENCODING, text, CERT_X500_NAME_STR, nullptr, name.data(), &size, nullptr));
    return name;
}

/// The public-key information of a key, in a buffer of its own.
Bytes PublicKeyInfo(uintptr_t handle, DWORD spec)
{
    DWORD size = 0;
    EXPECT_TRUE(CryptExportPublicKeyInfo(handle, spec, X509_ASN_ENCODING, nullptr, &size));
    // The structure sits at the front of this buffer and points into the rest of it. Moving the
    // vector keeps those pointers good; a copy would still point into the first buffer.
    Bytes info(size);
    EXPECT_TRUE(CryptExportPublicKeyInfo(handle, spec, X509_ASN_ENCODING,
                                         reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()), &size));
    return info;
}

// The type says how info is read, so the two must match. It is a small number passed where the API
// has a string pointer, hence the cast.
Bytes SignAndEncode(uintptr_t handle, DWORD spec, uintptr_t type, const void* info, const char* algorithm,
                    CRYPT_OBJID_BLOB parameters = {})
{
    CRYPT_ALGORITHM_IDENTIFIER signature{const_cast<char*>(algorithm), parameters};
    DWORD size = 0;
    EXPECT_TRUE(CryptSignAndEncodeCertificate(handle, spec, X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(type),
                                              info, &signature, nullptr, nullptr, &size));
    Bytes der(size);
    EXPECT_TRUE(CryptSignAndEncodeCertificate(handle, spec, X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(type),
                                              info, &signature, nullptr, der.data(), &size));
    // The size query gives room for the longest signature. An ECDSA signature can come out
    // shorter, and the unused tail must not end up in the DER.
    der.resize(size);
    return der;
}

Bytes Request(uintptr_t handle, DWORD spec, const char* algorithm)
{
    Bytes subject = NameOf(u"CN=Requester, O=Kz");
    Bytes key = PublicKeyInfo(handle, spec);
    CERT_REQUEST_INFO request{};
    request.Subject = {static_cast<DWORD>(subject.size()), subject.data()};
    // Copies only the structure: its pointers still lead into key, which has to live until the
    // request is encoded.
    request.SubjectPublicKeyInfo = *reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(key.data());
    return SignAndEncode(handle, spec, X509_CERT_REQUEST_TO_BE_SIGNED, &request, algorithm);
}

/// A CryptoAPI context of its own with a new exchange pair.
class CspKey
{
public:
    CspKey()
    {
        // A verify context has no named container, so the pair goes away with the context. The
        // checks are EXPECT because the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(capi::CryptAcquireContextW(&provider_, nullptr, nullptr, capi::PROV_RSA_FULL,
                                               capi::CRYPT_VERIFYCONTEXT));
        // The upper 16 bits of the flags carry the key length in bits, and the lower ones hold the
        // options.
        EXPECT_TRUE(
            capi::CryptGenKey(provider_, capi::CALG_RSA_KEYX, (2048u << 16) | capi::CRYPT_EXPORTABLE, &key_));
    }
    // The key goes first, since its handle belongs to the context.
    ~CspKey()
    {
        capi::CryptDestroyKey(key_);
        capi::CryptReleaseContext(provider_, 0);
    }
    uintptr_t Provider() const { return provider_; }
    uintptr_t Key() const { return key_; }

private:
    uintptr_t provider_ = 0, key_ = 0;
};

// Names the exchange pair of a container. Keys of the storage provider are passed with 0 or
// CERT_NCRYPT_KEY_SPEC instead.
constexpr DWORD AT_KEYEXCHANGE_SPEC = 1;

// Turns Unix seconds into a FILETIME, which counts 100-nanosecond steps from 1601. The constant
// added is the distance to 1970, so 0 gives 116444736000000000 and 1577836800 gives
// 132223104000000000. The first cast keeps the low 32 bits, and the shift supplies the high ones.
FILETIME FileTimeOf(int64_t seconds)
{
    const auto ticks = static_cast<uint64_t>(seconds * 10000000 + 116444736000000000LL);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

class Signing : public DataFolders
{
};

TEST_F(Signing, RequestsOfEveryKindOfKeyPassOpensslsCheck)
{
    CspKey csp;
    Handle provider(OpenProvider());
    Handle rsa(MakeKey(provider.Get(), u"RSA", nullptr, 2048, 0));
    Handle ecdsa(MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, 0));
    struct Case
    {
        const char* what;
        uintptr_t handle;
        DWORD spec;
        const char* algorithm;
    };
    // The two storage keys use different specs on purpose: both 0 and CERT_NCRYPT_KEY_SPEC must be
    // accepted for such a handle.
    const Case cases[] = {
        {"container, SHA-1 with RSA", csp.Provider(), AT_KEYEXCHANGE_SPEC, "1.3.14.3.2.29"},
        {"storage, SHA-256 with RSA", rsa.Get(), 0, "1.2.840.113549.1.1.11"},
        {"storage, ECDSA with SHA-256", ecdsa.Get(), CERT_NCRYPT_KEY_SPEC, "1.2.840.10045.4.3.2"},
    };
    for (const Case& c : cases) {
        WriteFile(user_ + "/req.der", Request(c.handle, c.spec, c.algorithm));
        // A request is signed with its own key, so -verify needs nothing but the file. The subject
        // is checked as well, to show that the encoded name survived.
        EXPECT_TRUE(Shell(user_,
                          "openssl req -inform DER -in req.der -verify -noout && "
                          "openssl req -inform DER -in req.der -noout -subject | grep -q 'CN = Requester'"))
            << c.what;
    }
}

TEST_F(Signing, ASelfSignedCertificateIsMadeWithAContainersPair)
{
    uintptr_t provider = 0, key = 0;
    // An array and not a literal, because the key-provider information takes a pointer to writable
    // characters.
    char16_t container[] = u"self-signed";
    ASSERT_TRUE(capi::CryptAcquireContextW(&provider, container, nullptr, capi::PROV_RSA_FULL,
                                           capi::CRYPT_NEWKEYSET));
    ASSERT_TRUE(capi::CryptGenKey(provider, capi::CALG_RSA_KEYX, 2048u << 16, &key));
    // Only the handle is given up. The pair stays in the container, where the certificate calls
    // below find it.
    capi::CryptDestroyKey(key);
    Bytes name = NameOf(u"CN=Contained");
    CERT_NAME_BLOB blob{static_cast<DWORD>(name.size()), name.data()};
    char16_t providerName[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
    // The container, the provider's name and type and the key spec together let the call find the
    // pair without an open context.
    CRYPT_KEY_PROV_INFO info{container, providerName, capi::PROV_RSA_FULL, 0,
                             0,         nullptr,      AT_KEYEXCHANGE_SPEC};
    // By the context's handle, and by the container that the key-provider information names.
    for (const uintptr_t handle : {provider, uintptr_t{0}}) {
        // In the second round the handle is 0, so the call has only info to lead it to the key.
        Context made(
            CertCreateSelfSignCertificate(handle, &blob, 0, &info, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(made.Get(), nullptr) << handle;
        WriteFile(user_ + "/self.der",
                  Bytes(made.Get()->pbCertEncoded, made.Get()->pbCertEncoded + made.Get()->cbCertEncoded));
        // The certificate is its own trust anchor here, so openssl can verify it without any other
        // file.
        EXPECT_TRUE(Shell(user_, "openssl x509 -inform DER -in self.der -out self.pem && "
                                 "openssl verify -CAfile self.pem self.pem"));
        // The certificate carries the container's public key.
        Bytes record = PublicKeyInfo(provider, AT_KEYEXCHANGE_SPEC);
        // Refers into record, which must stay alive until the comparison is done.
        const CRYPT_BIT_BLOB& own = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(record.data())->PublicKey;
        const CRYPT_BIT_BLOB& carried = made.Get()->pCertInfo->SubjectPublicKeyInfo.PublicKey;
        EXPECT_EQ(Bytes(carried.pbData, carried.pbData + carried.cbData),
                  Bytes(own.pbData, own.pbData + own.cbData));
    }
    capi::CryptReleaseContext(provider, 0);
}

TEST_F(Signing, ASizeQueryLeavesRoomForEverySignature)
{
    // ECDSA signatures vary in length; the size asked for first must hold whichever comes.
    Handle provider(OpenProvider());
    Handle key(MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, 0));
    CRYPT_ALGORITHM_IDENTIFIER algorithm{const_cast<char*>("1.2.840.10045.4.3.2"), {}};
    // An empty DER sequence. What is signed does not matter here, only how long the signature
    // gets.
    const uint8_t content[] = {0x30, 0x00};
    // A signature holds two DER integers, and each gets a zero byte in front when its top bit is
    // set. For P-256 that gives at most 2 + 2 * (2 + 33) = 72 bytes, while 70 and 71 are common.
    // With 32 rounds a size query that measured just one sample would very likely fall short once.
    for (int i = 0; i < 32; ++i) {
        DWORD size = 0;
        ASSERT_TRUE(CryptSignCertificate(key.Get(), 0, X509_ASN_ENCODING, content, 2, &algorithm, nullptr,
                                         nullptr, &size));
        Bytes signature(size);
        ASSERT_TRUE(CryptSignCertificate(key.Get(), 0, X509_ASN_ENCODING, content, 2, &algorithm, nullptr,
                                         signature.data(), &size));
        EXPECT_LE(size, signature.size());
    }
}

TEST_F(Signing, ACertificateSignedByAnotherCertificatesKeyPassesOpensslVerify)
{
    Handle provider(OpenProvider());
    Handle rootKey(MakeKey(provider.Get(), u"RSA", nullptr, 2048, 0));
    Handle leafKey(MakeKey(provider.Get(), u"RSA", nullptr, 2048, 0));
    Bytes rootName = NameOf(u"CN=Kz Issuer");
    CERT_NAME_BLOB rootBlob{static_cast<DWORD>(rootName.size()), rootName.data()};
    Bytes caValue = {0x30, 0x03, 0x01, 0x01, 0xFF}; // basic constraints: a CA
    // The 1 marks the extension as critical.
    CERT_EXTENSION ca{
        const_cast<char*>("2.5.29.19"), 1, {static_cast<DWORD>(caValue.size()), caValue.data()}};
    CERT_EXTENSIONS rootExtensions{1, &ca};
    Context root(CertCreateSelfSignCertificate(rootKey.Get(), &rootBlob, 0, nullptr, nullptr, nullptr,
                                               nullptr, &rootExtensions));
    ASSERT_NE(root.Get(), nullptr);

    Bytes subject = NameOf(u"CN=Kz Leaf");
    Bytes key = PublicKeyInfo(leafKey.Get(), 0);
    // The bytes run from the least significant up, so this is 0x008001. Without the last byte the
    // DER integer would start with 0x80 and read as negative.
    uint8_t serial[] = {0x01, 0x80, 0x00}; // 0x8001: positive only with the zero byte on top
    char sha256Rsa[] = "1.2.840.113549.1.1.11";
    CERT_INFO info{};
    // Versions count from 0, so 2 means version 3.
    info.dwVersion = 2;
    info.SerialNumber = {3, serial};
    // A certificate names its signature algorithm twice, inside the signed part and outside it,
    // and the two must agree. Both come from sha256Rsa.
    info.SignatureAlgorithm = {sha256Rsa, {}};
    // Taken from the root itself, so that the issuer name matches its subject byte for byte. It
    // points into the root's context, which must still be open when the leaf is encoded.
    info.Issuer = root.Get()->pCertInfo->Subject;
    const auto now = static_cast<int64_t>(std::time(nullptr));
    // Starting an hour back keeps the certificate valid for the checks below even if clocks differ
    // a little.
    info.NotBefore = FileTimeOf(now - 3600);
    info.NotAfter = FileTimeOf(now + 86400);
    info.Subject = {static_cast<DWORD>(subject.size()), subject.data()};
    info.SubjectPublicKeyInfo = *reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(key.data());

    // The part signed, signed by the issuer's key, put together with the signature as the system would.
    DWORD size = 0;
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(X509_CERT_TO_BE_SIGNED),
                                    &info, 0, nullptr, nullptr, &size));
    Bytes tbs(size);
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(X509_CERT_TO_BE_SIGNED),
                                    &info, 0, nullptr, tbs.data(), &size));
    CRYPT_ALGORITHM_IDENTIFIER algorithm{sha256Rsa, {}};
    DWORD signatureSize = 0;
    // The count is the one left by the second encoding call, so exactly the encoded bytes are
    // signed.
    ASSERT_TRUE(CryptSignCertificate(rootKey.Get(), 0, X509_ASN_ENCODING, tbs.data(), size, &algorithm,
                                     nullptr, nullptr, &signatureSize));
    Bytes signature(signatureSize);
    ASSERT_TRUE(CryptSignCertificate(rootKey.Get(), 0, X509_ASN_ENCODING, tbs.data(), size, &algorithm,
                                     nullptr, signature.data(), &signatureSize));
    // Wraps the very bytes that were signed instead of encoding the fields again, because any
    // difference would break the signature. The last 0 says that the signature's bit string has no
    // unused bits.
    CERT_SIGNED_CONTENT_INFO whole{{size, tbs.data()}, algorithm, {signatureSize, signature.data(), 0}};
    DWORD certSize = 0;
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(X509_CERT), &whole, 0,
                                    nullptr, nullptr, &certSize));
    Bytes leaf(certSize);
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, reinterpret_cast<LPCSTR>(X509_CERT), &whole, 0,
                                    nullptr, leaf.data(), &certSize));

    WriteFile(user_ + "/root.der",
              Bytes(root.Get()->pbCertEncoded, root.Get()->pbCertEncoded + root.Get()->cbCertEncoded));
    WriteFile(user_ + "/leaf.der", leaf);
    // The root is the only certificate trusted, so the leaf passes only if its names, its dates
    // and the signature of rootKey hold. The serial is compared without its leading zero byte.
    EXPECT_TRUE(Shell(user_, "openssl x509 -inform DER -in root.der -out root.pem && "
                             "openssl x509 -inform DER -in leaf.der -out leaf.pem && "
                             "openssl verify -CAfile root.pem leaf.pem && "
                             "openssl x509 -in leaf.pem -noout -serial | grep -q 'serial=8001'"));

    Context issued(CertCreateCertificateContext(X509_ASN_ENCODING, leaf.data(), certSize));
    // The flags go in as the checks wanted and come back with only the failed ones set. The call
    // can succeed although a check failed, so the test for 0 below is the one that counts.
    DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(issued.Get(), root.Get(), &flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(Signing, EcdsaWithASpecifiedHashSignsWithTheHashOfItsParameters)
{
    Handle provider(OpenProvider());
    Handle key(MakeKey(provider.Get(), u"ECDSA_P384", nullptr, 0, 0));
    Bytes name = NameOf(u"CN=Specified");
    Bytes publicKey = PublicKeyInfo(key.Get(), 0);
    // The parameters: the AlgorithmIdentifier of SHA-384.
    Bytes sha384 = {0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};
    // This identifier names ECDSA but no hash. The hash has to be read from the parameters, which
    // is what the test is about.
    char specified[] = "1.2.840.10045.4.3";
    CERT_INFO info{};
    uint8_t serial[] = {0x07};
    info.dwVersion = 2;
    info.SerialNumber = {1, serial};
    info.SignatureAlgorithm = {specified, {static_cast<DWORD>(sha384.size()), sha384.data()}};
    // Issuer and subject share one name buffer, as fits a certificate signed by its own key.
    info.Issuer = info.Subject = {static_cast<DWORD>(name.size()), name.data()};
    info.NotBefore = FileTimeOf(1577836800); // 2020
    info.NotAfter = FileTimeOf(4102444800);  // 2100
    info.SubjectPublicKeyInfo = *reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(publicKey.data());
    // The identifier and its parameters are given to the signer just as they stand in info, so the
    // inner and the outer algorithm agree.
    const Bytes certificate = SignAndEncode(key.Get(), 0, X509_CERT_TO_BE_SIGNED, &info, specified,
                                            {static_cast<DWORD>(sha384.size()), sha384.data()});

    // The outside judge: the engine checks the signature of the part signed with SHA-384.
    const unsigned char* p = certificate.data();
    // The decoder moves p forward, so it gets a pointer of its own to advance.
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
    ASSERT_NE(x, nullptr);
    unsigned char* tbs = nullptr;
    // Called with a null pointer, it allocates the buffer itself, which is why tbs is released
    // with OPENSSL_free.
    const int tbsSize = i2d_re_X509_tbs(x, &tbs);
    const ASN1_BIT_STRING* signature = nullptr;
    // The signature still belongs to x, so x is freed only after the check.
    X509_get0_signature(&signature, nullptr, x);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // SHA-384 is fixed here and not taken from the certificate, so a signature made with another
    // hash fails.
    EXPECT_EQ(EVP_DigestVerifyInit(context, nullptr, EVP_sha384(), nullptr, X509_get0_pubkey(x)), 1);
    // Only 1 means a good signature. A mismatch gives 0 and an error can be negative, so a test
    // for non-zero would not do.
    EXPECT_EQ(EVP_DigestVerify(context, ASN1_STRING_get0_data(signature),
                               static_cast<size_t>(ASN1_STRING_length(signature)), tbs,
                               static_cast<size_t>(tbsSize)),
              1);
    EVP_MD_CTX_free(context);
    OPENSSL_free(tbs);
    X509_free(x);

    Context self(CertCreateCertificateContext(X509_ASN_ENCODING, certificate.data(),
                                              static_cast<DWORD>(certificate.size())));
    DWORD flags = CERT_STORE_SIGNATURE_FLAG;
    // The certificate is both subject and issuer here, and only the signature check was asked for.
    ASSERT_TRUE(CertVerifySubjectCertificateContext(self.Get(), self.Get(), &flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(Signing, PublicKeyInformationCrossesToPrimitiveAndContainerKeys)
{
    Handle provider(OpenProvider());
    Handle stored(MakeKey(provider.Get(), u"RSA", nullptr, 2048, 0));
    Bytes info = PublicKeyInfo(stored.Get(), 0);
    EXPECT_STREQ(reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data())->Algorithm.pszObjId,
                 "1.2.840.113549.1.1.1");
    BCRYPT_KEY_HANDLE primitive = nullptr;
    // The key becomes a primitive handle that knows the public half alone, enough to check what
    // the stored key signed.
    ASSERT_TRUE(CryptImportPublicKeyInfoEx2(
        X509_ASN_ENCODING, reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()), 0, nullptr, &primitive));
    const Bytes hash = Sha256({'p'});
    Bytes signature = Sign(stored.Get(), hash);
    BCRYPT_PKCS1_PADDING_INFO padding{u"SHA256"};
    EXPECT_EQ(BCryptVerifySignature(primitive, &padding, const_cast<uint8_t*>(hash.data()),
                                    static_cast<ULONG>(hash.size()), signature.data(),
                                    static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1),
              0);
    // One flipped bit must make the same call fail, which shows that the success above came from a
    // real check.
    signature[0] ^= 1;
    EXPECT_NE(BCryptVerifySignature(primitive, &padding, const_cast<uint8_t*>(hash.data()),
                                    static_cast<ULONG>(hash.size()), signature.data(),
                                    static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1),
              0);
    // The primitive key gives the CryptoAPI public blob of the key it was made from.
    ULONG blobSize = 0;
    ASSERT_EQ(BCryptExportKey(primitive, nullptr, u"CAPIPUBLICBLOB", nullptr, 0, &blobSize, 0), 0);
    Bytes capiBlob(blobSize);
    ASSERT_EQ(BCryptExportKey(primitive, nullptr, u"CAPIPUBLICBLOB", capiBlob.data(), blobSize, &blobSize, 0),
              0);
    // Cut to the count the second call reported before it is compared.
    EXPECT_EQ(Bytes(capiBlob.begin(), capiBlob.begin() + blobSize), Export(stored.Get(), u"CAPIPUBLICBLOB"));
    BCryptDestroyKey(primitive);

    // Into a container: the imported key is the container pair's public half.
    CspKey csp;
    Bytes cspInfo = PublicKeyInfo(csp.Provider(), AT_KEYEXCHANGE_SPEC);
    uintptr_t imported = 0;
    // The information comes from the very context it is imported into, so there is a known pair to
    // compare the result with.
    ASSERT_TRUE(CryptImportPublicKeyInfo(csp.Provider(), X509_ASN_ENCODING,
                                         reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(cspInfo.data()), &imported));
    auto publicBlob = [](uintptr_t k) {
        DWORD size = 0;
        capi::CryptExportKey(k, 0, capi::PUBLICKEYBLOB, 0, nullptr, &size);
        Bytes blob(size);
        capi::CryptExportKey(k, 0, capi::PUBLICKEYBLOB, 0, blob.data(), &size);
        return blob;
    };
    // A public blob leaves out the private half, so the handle of a whole pair and that of a
    // public key alone can give equal bytes.
    EXPECT_EQ(publicBlob(imported), publicBlob(csp.Key()));
    // Must come before the end of the test, where the destructor of csp releases the context this
    // key lives in.
    capi::CryptDestroyKey(imported);

    // Failures: no such pair, an algorithm without a hash.
    DWORD size = 0;
    // The context got an exchange pair only, so asking for key spec 2 finds nothing.
    EXPECT_FALSE(CryptExportPublicKeyInfo(csp.Provider(), 2, X509_ASN_ENCODING, nullptr, &size));
    EXPECT_EQ(kz::GetLastError(), capi::NTE_NO_KEY);
    CRYPT_ALGORITHM_IDENTIFIER unknown{const_cast<char*>("1.2.3.4"), {}};
    const uint8_t content[] = {0x30, 0x00};
    // The identifier is unknown, so no hash can be chosen, and the call has to fail at the size
    // query already.
    EXPECT_FALSE(CryptSignCertificate(stored.Get(), 0, X509_ASN_ENCODING, content, 2, &unknown, nullptr,
                                      nullptr, &size));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_UNKNOWN_ALGO);
}

} // namespace
} // namespace kz::cng::test
