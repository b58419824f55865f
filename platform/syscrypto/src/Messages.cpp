// PKCS #7 signed and enveloped messages on OpenSSL's CMS. Signatures are made with the certificate's key of
// the key storage provider; verification checks the signature of the chosen signer, not whether its
// certificate is trusted, as the system's message functions do.

#include "CertKeys.h"
#include "Der.h"
#include "Envelope.h"
#include "LastError.h"
#include "LibraryContext.h"
#include "MessageFailure.h"
#include "StorageKeys.h"
#include "WinMsg.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kz::cng {
namespace {

using ksp::Bytes;
// Added to the size that CryptSignMessage and CryptSignMessageWithKey report to a size query. A
// message of 1500 bytes is announced as 1516; the call that fetches it then sets the size to the
// exact length of what it wrote.
constexpr std::size_t kSignatureSlack = 16;

// The library context in which this code fetches digests and ciphers and builds new CMS messages,
// so that algorithms come from the providers loaded there and not from the default context.
OSSL_LIB_CTX* Lib()
{
    return LibraryContext::Instance().OpenSsl();
}

struct CmsFree
{
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using Cms = std::unique_ptr<CMS_ContentInfo, CmsFree>;
// BIO_free releases a single BIO, not the chain it is linked into. SignatureHolds relies on this:
// it frees the BIOs stacked on top of its source one by one and leaves the source to this deleter.
struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct X509Free
{
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

/// The engine's form of a certificate. Decoding a public key is dear, so the last few are kept per thread.
X509Ptr X509Of(PCCERT_CONTEXT c)
{
    // Callers pass certificates straight from the parameter records, so a null one is turned away
    // here with a parameter error.
    Require(c != nullptr, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    constexpr std::size_t kKept = 4;
    // Keyed by the complete encoding, so a hit is the same certificate byte for byte. A hit
    // returns the shared object and not a copy; changing it would show in later calls on this
    // thread.
    thread_local std::vector<std::pair<Bytes, X509Ptr>> kept;
    const Bytes encoded(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    for (auto& [bytes, x] : kept) {
        if (bytes == encoded) {
            // One reference stays with the kept entry and one goes to the caller, so either may
            // let go first.
            X509_up_ref(x.get());
            return X509Ptr(x.get());
        }
    }
    // d2i_X509 advances the pointer it is given, hence the local copy.
    const unsigned char* p = c->pbCertEncoded;
    X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(c->cbCertEncoded)));
    Require(x != nullptr, CRYPT_E_ASN1_BADTAG);
    // Entries leave in the order they came, and a hit does not move an entry back. With four kept,
    // a fifth different certificate drops the one that was decoded first.
    if (kept.size() == kKept) kept.erase(kept.begin());
    X509_up_ref(x.get());
    kept.emplace_back(encoded, X509Ptr(x.get()));
    return x;
}

// Turns an unrecognised algorithm into an error here, so the name passed on to EVP_MD_fetch is
// never null.
const char* DigestOf(const CRYPT_ALGORITHM_IDENTIFIER& algorithm)
{
    const char* digest = DigestOfAlgorithm(algorithm);
    Require(digest != nullptr, CRYPT_E_UNKNOWN_ALGO);
    return digest;
}

/// A memory source over `bytes`, empty ones included.
Bio Source(const Bytes& bytes)
{
    // BIO_new_mem_buf refuses a null buffer, and the data pointer of an empty vector may be null;
    // the static byte gives it an address to hold with a length of zero. The BIO reads from
    // `bytes` without copying, so the vector must outlive it.
    static const uint8_t kNothing = 0;
    Bio bio(BIO_new_mem_buf(bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size())));
    Require(bio != nullptr, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    return bio;
}

Bytes Concatenated(DWORD count, const uint8_t* pieces[], const DWORD sizes[])
{
    Bytes out;
    for (DWORD i = 0; i < count; ++i) {
        // A piece of size zero is skipped before its pointer is used, so that pointer may be null.
        // With a count of zero neither array is touched.
        if (sizes[i] != 0) out.insert(out.end(), pieces[i], pieces[i] + sizes[i]);
    }
    return out;
}

Bytes Der(CMS_ContentInfo* cms)
{
    unsigned char* der = nullptr;
    // The null target makes OpenSSL allocate the encoding, which is copied into the vector and
    // then released.
    const int size = i2d_CMS_ContentInfo(cms, &der);
    Require(size > 0, static_cast<DWORD>(NTE_FAIL));
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

/// Adds the caller's attributes to the signer: `add` is the engine's routine for signed or unsigned ones.
void AddAttributes(CMS_SignerInfo* si, DWORD count, const CRYPT_ATTRIBUTE* attributes,
                   int (*add)(CMS_SignerInfo*, X509_ATTRIBUTE*))
{
    // Each attribute is built as DER, a SEQUENCE of the type's OID and a SET of the values, and
    // then parsed into the engine's object. The values must therefore be DER elements already;
    // they are joined in the order given.
    Require(count == 0 || attributes != nullptr, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (DWORD i = 0; i < count; ++i) {
        const CRYPT_ATTRIBUTE& a = attributes[i];
        Require(a.pszObjId != nullptr && (a.cValue == 0 || a.rgValue != nullptr), CRYPT_E_OID_FORMAT);
        Bytes values;
        for (DWORD j = 0; j < a.cValue; ++j)
            values.insert(values.end(), a.rgValue[j].pbData, a.rgValue[j].pbData + a.rgValue[j].cbData);
        Bytes body = der::EncodeOid(a.pszObjId);
        // An empty encoding means that the text was not a usable OID.
        Require(!body.empty(), CRYPT_E_OID_FORMAT);
        const Bytes set = der::Wrap(der::kSet, values);
        body.insert(body.end(), set.begin(), set.end());
        const Bytes encoded = der::Wrap(der::kSequence, body);
        const unsigned char* p = encoded.data();
        X509_ATTRIBUTE* attribute = d2i_X509_ATTRIBUTE(nullptr, &p, static_cast<long>(encoded.size()));
        // The pointer has to have reached the end of the encoding as well, so values that do not
        // parse as elements filling the SET are refused.
        Require(attribute != nullptr && p == encoded.data() + encoded.size(), CRYPT_E_ASN1_BADTAG);
        const int added = add(si, attribute);
        // The add1 routines store a copy, so this object is released whether or not the adding
        // worked, and before Require can throw.
        X509_ATTRIBUTE_free(attribute);
        Require(added == 1, static_cast<DWORD>(NTE_FAIL));
    }
}

// Builds the message in steps: an unfinished CMS structure, the signer, the attributes, the
// certificates, and finally the content, at which point the signature is computed. Signed
// attributes have to be in place before CMS_final, because the signature covers them.
Bytes Sign(const CRYPT_SIGN_MESSAGE_PARA& para, bool detached, const Bytes& content)
{
    X509Ptr signer = X509Of(para.pSigningCert);
    CertificateKey key(para.pSigningCert);
    // The certificate alone is not enough: without a private key found for it the signing ends
    // here, before a message is begun.
    Require(key.Key().has_value(), CRYPT_E_NO_KEY_PROPERTY);
    EVP_MD* md = EVP_MD_fetch(Lib(), DigestOf(para.HashAlgorithm), nullptr);
    Require(md != nullptr, CRYPT_E_UNKNOWN_ALGO);
    // CMS_BINARY keeps the content byte for byte, without the line-ending conversion for MIME
    // text. CMS_PARTIAL leaves the structure open for the steps below. CMS_DETACHED leaves the
    // content out of the result, although it is still signed.
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | (detached ? CMS_DETACHED : 0);
    Cms cms(CMS_sign_ex(nullptr, nullptr, nullptr, nullptr, flags, Lib(), nullptr));
    // Without attributes of the caller's the signature covers the content itself, as the system makes it.
    const unsigned signerFlags = CMS_NOCERTS | (para.cAuthAttr == 0 ? CMS_NOATTR : 0) | CMS_PARTIAL;
    // CMS_NOCERTS keeps the signer's certificate from being added by itself; the message carries
    // just the certificates that the caller lists in rgpMsgCert, so the signer's own has to be
    // among them if it is wanted.
    CMS_SignerInfo* si =
        cms ? CMS_add1_signer(cms.get(), signer.get(), key.Key()->Engine(), md, signerFlags) : nullptr;
    // Released before the check, so a failed signer does not leave the digest behind.
    EVP_MD_free(md);
    Require(si != nullptr, static_cast<DWORD>(NTE_FAIL));
    // The caller's attributes go in as given; a signing time among them is the one the message carries.
    AddAttributes(si, para.cAuthAttr, para.rgAuthAttr, CMS_signed_add1_attr);
    AddAttributes(si, para.cUnauthAttr, para.rgUnauthAttr, CMS_unsigned_add1_attr);
    // CMS_add1_cert takes its own reference, so the temporary from X509Of may go at the end of the
    // statement.
    for (DWORD i = 0; i < para.cMsgCert; ++i)
        Require(CMS_add1_cert(cms.get(), X509Of(para.rgpMsgCert[i]).get()) == 1,
                static_cast<DWORD>(NTE_FAIL));
    Bio data = Source(content);
    // Reads the content through the digest and completes the signature. The same flags as at the
    // start are passed, so that content handling matches.
    Require(CMS_final(cms.get(), data.get(), nullptr, flags) == 1, static_cast<DWORD>(NTE_FAIL));
    return Der(cms.get());
}

/// What a signing depends on, digested: a caller's size query and the call that follows sign once.
Bytes SigningKey(const CRYPT_SIGN_MESSAGE_PARA& para, bool detached, const Bytes& content)
{
    // The result is a SHA-256 digest of 32 bytes. Whatever Sign reads from the parameters has to
    // be fed in here too: a field that is left out would let SignOnce return a message made for a
    // different value of it.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD* md = EVP_MD_fetch(Lib(), "SHA2-256", nullptr);
    EVP_DigestInit_ex(ctx, md, nullptr);
    auto feed = [&](const void* data, std::size_t size) { EVP_DigestUpdate(ctx, data, size); };
    auto feedCertificate = [&](PCCERT_CONTEXT c) {
        // This runs before Sign has checked its input, so null certificates, identifiers and
        // arrays are stepped over here and left for Sign to refuse.
        if (c != nullptr) feed(c->pbCertEncoded, c->cbCertEncoded);
    };
    feedCertificate(para.pSigningCert);
    if (para.HashAlgorithm.pszObjId != nullptr)
        feed(para.HashAlgorithm.pszObjId, std::strlen(para.HashAlgorithm.pszObjId) + 1);
    feed(para.HashAlgorithm.Parameters.pbData, para.HashAlgorithm.Parameters.cbData);
    const uint8_t flags[2] = {static_cast<uint8_t>(detached), static_cast<uint8_t>(para.cAuthAttr != 0)};
    feed(flags, sizeof flags);
    auto feedAttributes = [&](DWORD count, const CRYPT_ATTRIBUTE* attributes) {
        // Feeding the count first separates the signed attributes from the unsigned ones: one
        // attribute in the first list and none in the second digests differently from the reverse.
        feed(&count, sizeof count);
        for (DWORD i = 0; attributes != nullptr && i < count; ++i) {
            if (attributes[i].pszObjId != nullptr)
                feed(attributes[i].pszObjId, std::strlen(attributes[i].pszObjId) + 1);
            for (DWORD j = 0; attributes[i].rgValue != nullptr && j < attributes[i].cValue; ++j) {
                const CRYPTOAPI_BLOB& v = attributes[i].rgValue[j];
                // The length goes in front of each value to mark where it ends. Without it the
                // values "ab" and "c" would feed the same bytes as "a" and "bc".
                feed(&v.cbData, sizeof v.cbData);
                feed(v.pbData, v.cbData);
            }
        }
    };
    feedAttributes(para.cAuthAttr, para.rgAuthAttr);
    feedAttributes(para.cUnauthAttr, para.rgUnauthAttr);
    for (DWORD i = 0; i < para.cMsgCert; ++i)
        feedCertificate(para.rgpMsgCert[i]);
    const uint64_t size = content.size();
    feed(&size, sizeof size);
    feed(content.data(), content.size());
    Bytes out(32);
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx, out.data(), &n);
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
    return out;
}

/// The signed message for these inputs: the one made for the caller's size query when it asks again.
Bytes SignOnce(const CRYPT_SIGN_MESSAGE_PARA& para, bool detached, const Bytes& content)
{
    // One message is remembered per thread, so a fetch on another thread signs again. It is not
    // dropped once handed out: repeating the same inputs returns the same bytes until other inputs
    // are signed on this thread.
    thread_local Bytes lastKey, lastMessage;
    Bytes key = SigningKey(para, detached, content);
    // The key is empty before the first signing and a computed one has 32 bytes, so the first call
    // cannot match.
    if (key == lastKey) return lastMessage;
    Bytes message = Sign(para, detached, content);
    // Stored only after Sign has returned; when it throws, the earlier key and message remain a
    // matching pair.
    lastKey = std::move(key);
    lastMessage = message;
    return message;
}

Cms Parse(const uint8_t* data, DWORD size)
{
    Require(data != nullptr && size != 0, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // d2i advances its pointer argument, so it gets a copy and `data` stays as it was.
    const unsigned char* p = data;
    Cms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size)));
    Require(cms != nullptr, CRYPT_E_ASN1_BADTAG);
    return cms;
}

Cms ParseSigned(const uint8_t* data, DWORD size)
{
    Cms cms = Parse(data, size);
    // The signer and certificate routines used on the result apply to signed messages; another
    // content type is told apart here with its own error.
    Require(OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed, CRYPT_E_INVALID_MSG_TYPE);
    return cms;
}

// Copies the certificates embedded in the message into a new store, which the caller has to close.
// They are taken as found, without a check of the signature or of the certificates.
HCERTSTORE CertificatesOf(CMS_ContentInfo* cms)
{
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(uintptr_t{2}), 0, 0, 0, nullptr);
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    // A message without certificates gives a null stack, whose count is -1; the loop is skipped
    // and the store stays empty.
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(sk_X509_value(certs, i), &der);
        // CERT_STORE_ADD_ALWAYS keeps duplicates, so a certificate that the message carries twice
        // is in the store twice. One that cannot be encoded is passed over.
        if (n > 0)
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, static_cast<DWORD>(n),
                                             CERT_STORE_ADD_ALWAYS, nullptr);
        OPENSSL_free(der);
    }
    sk_X509_pop_free(certs, X509_free);
    return store;
}

/// The certificate of signer `index`: from the caller's routine when there is one, else from the message.
PCCERT_CONTEXT SignerCertificate(const CRYPT_VERIFY_MESSAGE_PARA& para, CMS_ContentInfo* cms,
                                 CMS_SignerInfo* si)
{
    HCERTSTORE store = CertificatesOf(cms);
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    ASN1_OCTET_STRING* keyId = nullptr;
    CMS_SignerInfo_get0_signer_id(si, &keyId, &issuer, &serial);
    PCCERT_CONTEXT found = nullptr;
    // The lookup works by issuer and serial number. A signer named by key identifier skips it and
    // ends in CRYPT_E_SIGNER_NOT_FOUND, without the caller's routine being asked.
    if (issuer != nullptr && serial != nullptr) {
        unsigned char* name = nullptr;
        const int nameSize = i2d_X509_NAME(issuer, &name);
        BIGNUM* bn = ASN1_INTEGER_to_BN(serial, nullptr);
        // One byte more than the number needs leaves room for the zero that DER puts in front of a
        // value whose top bit is set.
        Bytes serialBytes(static_cast<std::size_t>(BN_num_bytes(bn)) + 1, 0);
        BN_bn2lebinpad(bn, serialBytes.data(), static_cast<int>(serialBytes.size()));
        BN_free(bn);
        // Drops the spare zero unless it is needed as a sign byte. Serial number 5 starts as 05 00
        // and becomes 05; 128 starts as 80 00 and stays, since 80 alone would read as negative; 0
        // is the single byte 00 and the size test keeps it.
        while (serialBytes.size() > 1 && serialBytes.back() == 0 &&
               (serialBytes[serialBytes.size() - 2] & 0x80) == 0)
            serialBytes.pop_back(); // the DER content, least significant byte first
        // Only the issuer and the serial number are set; the other fields are zero. Both blobs
        // point to local memory, so a caller's routine can use them just for the duration of its
        // call.
        CERT_INFO id{};
        id.Issuer = {static_cast<DWORD>(nameSize), name};
        id.SerialNumber = {static_cast<DWORD>(serialBytes.size()), serialBytes.data()};
        found = para.pfnGetSignerCertificate != nullptr
                    ? para.pfnGetSignerCertificate(para.pvGetArg, X509_ASN_ENCODING, &id, store)
                    : CertGetSubjectCertificateFromStore(store, X509_ASN_ENCODING, &id);
        // `id` points to this buffer, so it can be released only when the lookup is over.
        OPENSSL_free(name);
    }
    // Closed before Require, so the store is released whether or not a certificate was found.
    CertCloseStore(store, 0);
    Require(found != nullptr, CRYPT_E_SIGNER_NOT_FOUND);
    return found;
}

/// Checks the signature of `si` over the content: digested through the message's own digest chain, the
/// message's content when `detached` is null.
bool SignatureHolds(CMS_ContentInfo* cms, CMS_SignerInfo* si, const Bytes* detached)
{
    // A null source makes CMS_dataInit read the content inside the message. The callers that pass
    // null have already had AttachedContent confirm that there is some.
    Bio source = detached != nullptr ? Source(*detached) : nullptr;
    BIO* chain = CMS_dataInit(cms, source.get());
    if (chain == nullptr) return false;
    uint8_t buffer[16384];
    // The bytes read are thrown away. Reading to the end is what drives the content through the
    // digest BIOs, and the checks below take their result from the chain.
    while (BIO_read(chain, buffer, sizeof buffer) > 0) {
    }
    // The count is negative when there are no signed attributes. Then the signature covers the
    // content directly and verify_content checks it alone. With signed attributes two checks are
    // needed: the signature over the attributes, and the digest stored among them against the
    // content's digest. Leaving out either would let the attributes or the content go unchecked.
    bool good = CMS_signed_get_attr_count(si) < 0 || CMS_SignerInfo_verify(si) == 1;
    good = good && CMS_SignerInfo_verify_content(si, chain) == 1;
    while (chain != nullptr && chain != source.get()) { // the caller's source is freed by its owner
        // BIO_pop unlinks the BIO and returns the one below it, which has to be fetched before the
        // free. With no separate source the loop runs to null and frees the content BIO as well.
        BIO* next = BIO_pop(chain);
        BIO_free(chain);
        chain = next;
    }
    return good;
}

/// Verifies signer `index` and returns its certificate (the caller frees it).
PCCERT_CONTEXT Verify(const CRYPT_VERIFY_MESSAGE_PARA& para, CMS_ContentInfo* cms, DWORD index,
                      const Bytes* detached)
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    // Tested before the lookup, so an index that is out of range is reported as a missing signer
    // and the caller's routine is not called.
    Require(signers != nullptr && index < static_cast<DWORD>(sk_CMS_SignerInfo_num(signers)),
            CRYPT_E_NO_SIGNER);
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, static_cast<int>(index));
    PCCERT_CONTEXT cert = SignerCertificate(para, cms, si);
    // From here on `cert` is owned by this function; the handler releases it for every way out
    // except the return.
    try {
        X509Ptr x = X509Of(cert);
        // Gives the signer the public key that the two checks in SignatureHolds need. The key
        // comes from the certificate just looked up, which may be the one chosen by the caller's
        // routine.
        CMS_SignerInfo_set1_signer_cert(si, x.get());
        const bool good = SignatureHolds(cms, si, detached);
        CMS_SignerInfo_set1_signer_cert(si, nullptr);
        // Failed checks leave entries in OpenSSL's error queue for this thread. The queue is
        // emptied before Require, so a bad signature does not leave them to a later call.
        ERR_clear_error();
        Require(good, static_cast<DWORD>(NTE_BAD_SIGNATURE));
    } catch (...) {
        CertFreeCertificateContext(cert);
        throw;
    }
    return cert;
}

Bytes AttachedContent(CMS_ContentInfo* cms)
{
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    // A detached signature has no content here and is an error, whereas attached content of length
    // zero is accepted and gives an empty vector.
    Require(content != nullptr && *content != nullptr, CRYPT_E_INVALID_MSG_TYPE);
    return Bytes((*content)->data, (*content)->data + (*content)->length);
}

// Goes from the dotted identifier to OpenSSL's number, then to its short name, which is what a
// fetch understands: 2.16.840.1.101.3.4.1.42 becomes AES-256-CBC. The cipher is handed back
// through `fetched` too, and the caller has to free it once.
const EVP_CIPHER* CipherOf(const CRYPT_ALGORITHM_IDENTIFIER& algorithm, EVP_CIPHER*& fetched)
{
    Require(algorithm.pszObjId != nullptr, CRYPT_E_UNKNOWN_ALGO);
    ASN1_OBJECT* object = OBJ_txt2obj(algorithm.pszObjId, 1);
    // An identifier that cannot be parsed and one that OpenSSL has no number for both become
    // NID_undef, and so the same error.
    const int nid = object != nullptr ? OBJ_obj2nid(object) : NID_undef;
    ASN1_OBJECT_free(object);
    Require(nid != NID_undef, CRYPT_E_UNKNOWN_ALGO);
    fetched = EVP_CIPHER_fetch(Lib(), OBJ_nid2sn(nid), nullptr);
    Require(fetched != nullptr, CRYPT_E_UNKNOWN_ALGO);
    return fetched;
}

// Encrypts under a content key generated for this call and wraps that key for each recipient. Two
// calls with the same input therefore give different bytes, and a size query does the full work
// and discards the result.
Bytes Encrypt(const CRYPT_ENCRYPT_MESSAGE_PARA& para, DWORD count, PCCERT_CONTEXT* recipients,
              const uint8_t* data, DWORD size)
{
    STACK_OF(X509)* certs = sk_X509_new_null();
    for (DWORD i = 0; i < count; ++i)
        sk_X509_push(certs, X509Of(recipients[i]).release());
    EVP_CIPHER* cipher = nullptr;
    // The stack is a plain pointer with no owner object, so it has to be freed by hand when the
    // cipher is unknown.
    try {
        CipherOf(para.ContentEncryptionAlgorithm, cipher);
    } catch (...) {
        sk_X509_pop_free(certs, X509_free);
        throw;
    }
    Bio in(BIO_new_mem_buf(data != nullptr ? data : reinterpret_cast<const uint8_t*>(""),
                           static_cast<int>(size)));
    Cms cms(CMS_encrypt_ex(certs, in.get(), cipher, CMS_BINARY, Lib(), nullptr));
    // Certificates and cipher are released before the check, which covers success and failure
    // alike.
    sk_X509_pop_free(certs, X509_free);
    EVP_CIPHER_free(cipher);
    Require(cms != nullptr, static_cast<DWORD>(NTE_FAIL));
    return Der(cms.get());
}

/// Whether `c` is the certificate that recipient `r` names: by issuer and serial number, or by subject key
/// identifier.
bool Names(const envelope::Recipient& r, PCCERT_CONTEXT c)
{
    if (r.byIssuer) {
        Bytes serial(c->pCertInfo->SerialNumber.pbData,
                     c->pCertInfo->SerialNumber.pbData + c->pCertInfo->SerialNumber.cbData);
        // Certificate information holds the serial number least significant byte first, while the
        // recipient's is compared the other way round: 80 00 in the certificate matches 00 80 in
        // the message.
        std::reverse(serial.begin(), serial.end());
        const CERT_NAME_BLOB& issuer = c->pCertInfo->Issuer;
        // Issuers are compared as encoded bytes, so the same name written with another string type
        // does not match.
        return serial == r.serial && Bytes(issuer.pbData, issuer.pbData + issuer.cbData) == r.issuer;
    }
    // `id` points into the certificate, and the temporary is gone after this statement. The object
    // lives on because X509Of has kept a reference of its own; a further X509Of call before the
    // comparison could drop it. A certificate without the extension gives null and does not match.
    const ASN1_OCTET_STRING* id = X509_get0_subject_key_id(X509Of(c).get());
    return id != nullptr && Bytes(id->data, id->data + id->length) == r.keyId;
}

/// Decrypts the envelope's key with the first certificate of the caller's stores that a recipient names
/// and whose key is at hand; that certificate is returned (the caller frees it).
PCCERT_CONTEXT Unlock(const CRYPT_DECRYPT_MESSAGE_PARA& para, envelope::Decoder& decoder)
{
    // The head must be complete by now; Decrypt feeds the decoder until it is.
    const envelope::Head& head = *decoder.HeadIfReady();
    for (DWORD s = 0; s < para.cCertStore; ++s) {
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(para.rghCertStore[s], c)) != nullptr) {
            for (std::size_t i = 0; i < head.recipients.size(); ++i) {
                // Only recipients whose key was encrypted to a public key are tried; those of
                // other kinds are skipped even if this certificate would match.
                if (!head.recipients[i].keyTransport || !Names(head.recipients[i], c)) continue;
                CertificateKey key(c);
                // A certificate without its private key is no error, as a later one in the stores
                // may have it.
                if (!key.Key()) continue;
                try {
                    decoder.Decrypt(key.Key()->Engine(), i);
                    return CertDuplicateCertificateContext(c);
                } catch (const MessageFailure&) {
                    if (decoder.Decrypted()) throw; // the content failed, not the key
                }
            }
        }
    }
    // Reached when no certificate matched, when none of the matching ones had a key, or when their
    // keys all failed.
    throw MessageFailure{CRYPT_E_NO_DECRYPT_CERT};
}

/// Decrypts an enveloped message with a recipient's key found in the caller's stores. The head is read
/// first and the content decrypted as it is fed, without a copy of the whole message.
Bytes Decrypt(const CRYPT_DECRYPT_MESSAGE_PARA& para, const uint8_t* data, DWORD size,
              PCCERT_CONTEXT* exchange)
{
    Require(data != nullptr && size != 0, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    Require(envelope::IsEnvelope(std::span(data, size)) == true, CRYPT_E_INVALID_MSG_TYPE);
    Bytes plain;
    // The decoder delivers the plaintext in pieces through this routine, which appends them in
    // order. `plain` has to be declared before the decoder, which refers to it.
    envelope::Decoder decoder(
        [&plain](const uint8_t* piece, std::size_t n, bool) { plain.insert(plain.end(), piece, piece + n); });
    constexpr std::size_t kSlice = 64u << 10;
    std::size_t at = 0;
    // Feeds slices until the recipients are known. For a message of 200000 bytes whose head lies
    // in the first slice, 65536 bytes go in here and the other 134464 in one Update after Unlock
    // has supplied the key. The last argument marks the slice that ends the message.
    while (decoder.HeadIfReady() == nullptr) {
        const std::size_t n = std::min<std::size_t>(kSlice, size - at);
        decoder.Update(data + at, n, at + n == size);
        at += n;
    }
    PCCERT_CONTEXT used = Unlock(para, decoder);
    try {
        // Skipped when the loop above has already fed the whole message, since the end was marked
        // there.
        if (at < size) decoder.Update(data + at, size - at, true);
    } catch (...) {
        CertFreeCertificateContext(used);
        // Part of the plaintext may have been collected before the failure; it is wiped and not
        // left in freed memory.
        OPENSSL_cleanse(plain.data(), plain.size());
        throw;
    }
    // The certificate goes to the caller if it asked for one, and is released otherwise.
    if (exchange != nullptr)
        *exchange = used;
    else
        CertFreeCertificateContext(used);
    return plain;
}

/// A certificate that carries only `key`'s public half and its key identifier (the SHA-1 of the key's bits),
/// so that the engine names a signer by key identifier without a real certificate.
X509Ptr KeyOnlyCertificate(EVP_PKEY* key)
{
    X509Ptr x(X509_new_ex(Lib(), nullptr));
    Require(x != nullptr && X509_set_pubkey(x.get(), key) == 1, static_cast<DWORD>(NTE_FAIL));
    // SHA-1 gives 20 bytes.
    unsigned char id[20];
    unsigned int size = 0;
    Require(X509_pubkey_digest(x.get(), EVP_sha1(), id, &size) == 1, static_cast<DWORD>(NTE_FAIL));
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    // The outcome is held in a flag so that `value` can be freed before Require throws.
    // X509_add1_ext_i2d encodes it into the extension and does not keep it.
    const bool ok = value != nullptr && ASN1_OCTET_STRING_set(value, id, static_cast<int>(size)) == 1 &&
                    X509_add1_ext_i2d(x.get(), NID_subject_key_identifier, value, 0, X509V3_ADD_DEFAULT) == 1;
    ASN1_OCTET_STRING_free(value);
    Require(ok, static_cast<DWORD>(NTE_FAIL));
    return x;
}

// Signs with a key handle and no certificate. The signature is made directly over the content,
// with no signed attributes, and the signer is named by key identifier. Nothing is remembered
// between calls, unlike in SignOnce, so each call signs again.
Bytes SignWithKey(const CRYPT_KEY_SIGN_MESSAGE_PARA& para, const uint8_t* data, DWORD size)
{
    std::optional<HeldKey> key = HeldKey::Of(para.hCryptProvOrNCryptKey, para.dwKeySpec);
    Require(key.has_value(), static_cast<DWORD>(NTE_BAD_KEYSET));
    X509Ptr holder = KeyOnlyCertificate(key->Engine());
    EVP_MD* md = EVP_MD_fetch(Lib(), DigestOf(para.HashAlgorithm), nullptr);
    Require(md != nullptr, CRYPT_E_UNKNOWN_ALGO);
    constexpr unsigned flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    Cms cms(CMS_sign_ex(nullptr, nullptr, nullptr, nullptr, flags, Lib(), nullptr));
    // CMS_USE_KEYID takes the name from the subject key identifier extension, which is why
    // KeyOnlyCertificate adds one. CMS_NOCERTS keeps that made-up certificate out of the message.
    CMS_SignerInfo* si = cms ? CMS_add1_signer(cms.get(), holder.get(), key->Engine(), md,
                                               CMS_USE_KEYID | CMS_NOCERTS | CMS_NOATTR | CMS_PARTIAL)
                             : nullptr;
    EVP_MD_free(md);
    Require(si != nullptr, static_cast<DWORD>(NTE_FAIL));
    // A null pointer comes with a size of zero, as CryptSignMessageWithKey refuses other
    // combinations; the memory BIO still needs an address.
    Bio source(BIO_new_mem_buf(data != nullptr ? data : reinterpret_cast<const uint8_t*>(""),
                               static_cast<int>(size)));
    Require(CMS_final(cms.get(), source.get(), nullptr, flags) == 1, static_cast<DWORD>(NTE_FAIL));
    return Der(cms.get());
}

BOOL HandOut(const Bytes& data, uint8_t* out, DWORD* size)
{
    Require(size != nullptr, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The caller's capacity has to be saved, because the next line replaces it with the needed
    // size. The size is written before the capacity test on purpose: with 100 bytes of data and a
    // buffer of 64, the call fails with ERROR_MORE_DATA, copies nothing and leaves 100 in *size.
    const DWORD given = *size;
    *size = static_cast<DWORD>(data.size());
    if (out == nullptr) return 1;
    Require(given >= data.size(), static_cast<DWORD>(ERROR_MORE_DATA));
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    return 1;
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptSignMessage(CRYPT_SIGN_MESSAGE_PARA* pSignPara, BOOL fDetachedSignature,
                                DWORD cToBeSigned, const uint8_t* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                uint8_t* pbSignedBlob, DWORD* pcbSignedBlob)
{
    if (pSignPara == nullptr ||
        (cToBeSigned != 0 && (rgpbToBeSigned == nullptr || rgcbToBeSigned == nullptr)))
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        // The pieces are joined first, so how the caller splits the data has no influence on the
        // signature or on the remembered message.
        const Bytes content = Concatenated(cToBeSigned, rgpbToBeSigned, rgcbToBeSigned);
        const Bytes message = SignOnce(*pSignPara, fDetachedSignature != 0, content);
        if (pbSignedBlob == nullptr && pcbSignedBlob != nullptr) {
            // The message made here is handed out by the call that follows with the same inputs; the size
            // stays an upper bound, as an ECDSA signature's length varies when the signing is done again.
            *pcbSignedBlob = static_cast<DWORD>(message.size() + kSignatureSlack);
            return BOOL{1};
        }
        return HandOut(message, pbSignedBlob, pcbSignedBlob);
    });
}

BOOL KZ_WINAPI CryptVerifyMessageSignature(CRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex,
                                           const uint8_t* pbSignedBlob, DWORD cbSignedBlob,
                                           uint8_t* pbDecoded, DWORD* pcbDecoded,
                                           PCCERT_CONTEXT* ppSignerCert)
{
    // Cleared before the parameters are looked at, so the caller finds null after an early
    // failure.
    if (ppSignerCert != nullptr) *ppSignerCert = nullptr;
    if (pVerifyPara == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        Cms cms = ParseSigned(pbSignedBlob, cbSignedBlob);
        // Taken before the signature check, so a detached signature is refused as the wrong kind
        // of message and not as a bad signature.
        const Bytes content = AttachedContent(cms.get());
        // Runs for a size query as well: the length is reported only for a message whose signature
        // holds.
        PCCERT_CONTEXT signer = Verify(*pVerifyPara, cms.get(), dwSignerIndex, nullptr);
        if (ppSignerCert != nullptr)
            *ppSignerCert = signer;
        else
            CertFreeCertificateContext(signer);
        return pcbDecoded != nullptr ? HandOut(content, pbDecoded, pcbDecoded) : BOOL{1};
    });
}

BOOL KZ_WINAPI CryptVerifyDetachedMessageSignature(CRYPT_VERIFY_MESSAGE_PARA* pVerifyPara,
                                                   DWORD dwSignerIndex, const uint8_t* pbDetachedSignBlob,
                                                   DWORD cbDetachedSignBlob, DWORD cToBeSigned,
                                                   const uint8_t* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                                   PCCERT_CONTEXT* ppSignerCert)
{
    if (ppSignerCert != nullptr) *ppSignerCert = nullptr;
    if (pVerifyPara == nullptr ||
        (cToBeSigned != 0 && (rgpbToBeSigned == nullptr || rgcbToBeSigned == nullptr)))
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        Cms cms = ParseSigned(pbDetachedSignBlob, cbDetachedSignBlob);
        const Bytes content = Concatenated(cToBeSigned, rgpbToBeSigned, rgcbToBeSigned);
        // The address is passed even if the content is empty, so empty data is checked as the
        // signed data and the message's own content is not used in its place.
        PCCERT_CONTEXT signer = Verify(*pVerifyPara, cms.get(), dwSignerIndex, &content);
        if (ppSignerCert != nullptr)
            *ppSignerCert = signer;
        else
            CertFreeCertificateContext(signer);
        return BOOL{1};
    });
}

LONG KZ_WINAPI CryptGetMessageSignerCount(DWORD dwMsgEncodingType, const uint8_t* pbSignedBlob,
                                          DWORD cbSignedBlob)
{
    (void)dwMsgEncodingType;
    // Failure gives -1, which a caller can tell from a signed message with no signers, for which
    // the count is 0. No signature is checked.
    return Guarded<LONG>(-1, [&] {
        Cms cms = ParseSigned(pbSignedBlob, cbSignedBlob);
        STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
        return signers != nullptr ? static_cast<LONG>(sk_CMS_SignerInfo_num(signers)) : 0;
    });
}

HCERTSTORE KZ_WINAPI CryptGetMessageCertificates(DWORD dwMsgAndCertEncodingType, HCRYPTPROV hCryptProv,
                                                 DWORD dwFlags, const uint8_t* pbSignedBlob,
                                                 DWORD cbSignedBlob)
{
    (void)dwMsgAndCertEncodingType;
    (void)hCryptProv;
    (void)dwFlags;
    // The parsed message is a temporary that lives to the end of the return expression, long
    // enough for CertificatesOf to copy the certificates. The caller closes the store.
    return Guarded<HCERTSTORE>(nullptr,
                               [&] { return CertificatesOf(ParseSigned(pbSignedBlob, cbSignedBlob).get()); });
}

BOOL KZ_WINAPI CryptEncryptMessage(CRYPT_ENCRYPT_MESSAGE_PARA* pEncryptPara, DWORD cRecipientCert,
                                   PCCERT_CONTEXT rgpRecipientCert[], const uint8_t* pbToBeEncrypted,
                                   DWORD cbToBeEncrypted, uint8_t* pbEncryptedBlob, DWORD* pcbEncryptedBlob)
{
    // At least one recipient is required, as nobody could open the message otherwise.
    if (pEncryptPara == nullptr || cRecipientCert == 0 || rgpRecipientCert == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        return HandOut(
            Encrypt(*pEncryptPara, cRecipientCert, rgpRecipientCert, pbToBeEncrypted, cbToBeEncrypted),
            pbEncryptedBlob, pcbEncryptedBlob);
    });
}

BOOL KZ_WINAPI CryptDecryptMessage(CRYPT_DECRYPT_MESSAGE_PARA* pDecryptPara, const uint8_t* pbEncryptedBlob,
                                   DWORD cbEncryptedBlob, uint8_t* pbDecrypted, DWORD* pcbDecrypted,
                                   PCCERT_CONTEXT* ppXchgCert)
{
    if (ppXchgCert != nullptr) *ppXchgCert = nullptr;
    if (pDecryptPara == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        // The whole message is decrypted for a size query too, since HandOut needs the plaintext
        // to know its length.
        const Bytes plain = Decrypt(*pDecryptPara, pbEncryptedBlob, cbEncryptedBlob, ppXchgCert);
        return HandOut(plain, pbDecrypted, pcbDecrypted);
    });
}

BOOL KZ_WINAPI CryptSignAndEncryptMessage(CRYPT_SIGN_MESSAGE_PARA* pSignPara,
                                          CRYPT_ENCRYPT_MESSAGE_PARA* pEncryptPara, DWORD cRecipientCert,
                                          PCCERT_CONTEXT rgpRecipientCert[],
                                          const uint8_t* pbToBeSignedAndEncrypted,
                                          DWORD cbToBeSignedAndEncrypted, uint8_t* pbSignedAndEncryptedBlob,
                                          DWORD* pcbSignedAndEncryptedBlob)
{
    if (pSignPara == nullptr || pEncryptPara == nullptr || cRecipientCert == 0 ||
        rgpRecipientCert == nullptr || (pbToBeSignedAndEncrypted == nullptr && cbToBeSignedAndEncrypted != 0))
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        // A null pointer with size zero is allowed and gives empty content.
        const Bytes content(pbToBeSignedAndEncrypted, pbToBeSignedAndEncrypted + cbToBeSignedAndEncrypted);
        // The signed message of a size query is kept for the call that follows, so both see one length.
        const Bytes signedMessage = SignOnce(*pSignPara, false, content);
        // The encryption is done anew in each call, so the bytes of the query and of the fetch
        // differ even though the signed message inside them is the same.
        const Bytes message = Encrypt(*pEncryptPara, cRecipientCert, rgpRecipientCert, signedMessage.data(),
                                      static_cast<DWORD>(signedMessage.size()));
        return HandOut(message, pbSignedAndEncryptedBlob, pcbSignedAndEncryptedBlob);
    });
}

BOOL KZ_WINAPI CryptDecryptAndVerifyMessageSignature(CRYPT_DECRYPT_MESSAGE_PARA* pDecryptPara,
                                                     CRYPT_VERIFY_MESSAGE_PARA* pVerifyPara,
                                                     DWORD dwSignerIndex, const uint8_t* pbEncryptedBlob,
                                                     DWORD cbEncryptedBlob, uint8_t* pbDecrypted,
                                                     DWORD* pcbDecrypted, PCCERT_CONTEXT* ppXchgCert,
                                                     PCCERT_CONTEXT* ppSignerCert)
{
    if (ppXchgCert != nullptr) *ppXchgCert = nullptr;
    if (ppSignerCert != nullptr) *ppSignerCert = nullptr;
    if (pDecryptPara == nullptr || pVerifyPara == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        // Both certificates stay in local variables until everything has succeeded. The caller's
        // pointers are set at the very end, so after a failure they are still null and there is
        // nothing for the caller to free.
        PCCERT_CONTEXT exchange = nullptr;
        const Bytes inner = Decrypt(*pDecryptPara, pbEncryptedBlob, cbEncryptedBlob, &exchange);
        PCCERT_CONTEXT signer = nullptr;
        try {
            // The decrypted bytes have to be a signed message with its content attached; anything
            // else is refused like a bad input to CryptVerifyMessageSignature.
            Cms cms = ParseSigned(inner.data(), static_cast<DWORD>(inner.size()));
            const Bytes content = AttachedContent(cms.get());
            signer = Verify(*pVerifyPara, cms.get(), dwSignerIndex, nullptr);
            // Kept inside the try block because a buffer that is too small throws, and both
            // certificates must then be released. A size query passes through here successfully
            // and also hands out certificates that the caller has to free.
            HandOut(content, pbDecrypted, pcbDecrypted);
        } catch (...) {
            CertFreeCertificateContext(exchange);
            // Still null if parsing or verification failed; freeing a null context does nothing.
            CertFreeCertificateContext(signer);
            throw;
        }
        if (ppXchgCert != nullptr)
            *ppXchgCert = exchange;
        else
            CertFreeCertificateContext(exchange);
        if (ppSignerCert != nullptr)
            *ppSignerCert = signer;
        else
            CertFreeCertificateContext(signer);
        return BOOL{1};
    });
}

BOOL KZ_WINAPI CryptSignMessageWithKey(CRYPT_KEY_SIGN_MESSAGE_PARA* pSignPara, const uint8_t* pbToBeSigned,
                                       DWORD cbToBeSigned, uint8_t* pbSignedBlob, DWORD* pcbSignedBlob)
{
    // The size pointer is required from the start, because the size query below writes to it
    // without going through HandOut.
    if (pSignPara == nullptr || pcbSignedBlob == nullptr || (pbToBeSigned == nullptr && cbToBeSigned != 0))
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        const Bytes message = SignWithKey(*pSignPara, pbToBeSigned, cbToBeSigned);
        if (pbSignedBlob == nullptr) {
            // An ECDSA signature's length varies from one signing to the next: the size is an upper bound.
            *pcbSignedBlob = static_cast<DWORD>(message.size() + kSignatureSlack);
            return BOOL{1};
        }
        return HandOut(message, pbSignedBlob, pcbSignedBlob);
    });
}

} // extern "C"

} // namespace kz::cng
