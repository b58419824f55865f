// PFX files on PKCS #12: read with modern and legacy ciphers (this library's own engine context carries
// the legacy provider), written with AES-256 and a SHA-256 MAC. Certificates go to a memory store and keys
// into the key storage provider, through the same exported functions that callers use.

#include "CertKeys.h"
#include "LastError.h"
#include "LibraryContext.h"
#include "StorageKeys.h"
#include "WinCert.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace kz::cng {
namespace {

using ksp::Bytes;
// Import decodes the file, finds the password form that fits its MAC, flattens all safes into one
// list of bags, and then adds each certificate to a new store and attaches its matching key.
// Export goes the other way: it walks a store, collects certificate and key bags in two stacks,
// wraps each stack in a safe and seals the result with a MAC. Failures inside travel as PfxFailure
// exceptions, and Guarded turns them into a last-error code and a failure value at the exported
// functions.
constexpr int kIterations = 2048;

// Carries the last-error code from the point of failure to Guarded. It must not leave an exported
// function, whose callers expect a C interface.
struct PfxFailure
{
    DWORD code;
};

// Throws, so only objects with destructors are cleaned up behind it. Anything held by a raw
// pointer is best released before the call, as ReadBag does with its DER buffer.
void Require(bool condition, DWORD code)
{
    if (!condition) throw PfxFailure{code};
}

OSSL_LIB_CTX* Lib()
{
    return LibraryContext::Instance().OpenSsl();
}

// Null and empty text both give an empty string, so the difference is lost here and OpenPassword
// has to try both forms.
std::string Utf8(LPCWSTR text)
{
    std::string out;
    if (text == nullptr) return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // Reading p[1] stays within the text because the terminator is at worst the next unit. A
        // surrogate without its partner falls through and is written as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return out;
}

// The reverse of Utf8, for zero-terminated text that must not be null. The result's size does not
// count a terminator.
std::u16string Utf16(const char* text)
{
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        char32_t c = *p;
        // n is the number of continuation bytes the lead byte announces, and the mask keeps its
        // payload bits. For E2 82 AC, n is 2, the mask 0x0F leaves 2, and the two following bytes
        // build 0x20AC.
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= n == 0 ? 0x7F : (0x3F >> n);
        ++p;
        // The terminator is not a continuation byte, so a sequence cut short ends here instead of
        // running past the text.
        for (; n > 0 && (*p & 0xC0) == 0x80; --n)
            c = (c << 6) | (*p++ & 0x3F);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

struct P12Free
{
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

/// The password that opens the MAC: the one given, or for an empty one either empty form.
const char* OpenPassword(PKCS12* p12, const std::string& password)
{
    if (!password.empty())
        return PKCS12_verify_mac(p12, password.c_str(), -1) == 1 ? password.c_str() : nullptr;
    // PKCS #12 turns an empty string into two zero bytes but a null one into nothing, so the two
    // give different keys. The form that verifies is returned because decryption has to use the
    // same one.
    if (PKCS12_verify_mac(p12, "", 0) == 1) return "";
    if (PKCS12_verify_mac(p12, nullptr, 0) == 1) return nullptr;
    throw PfxFailure{ERROR_INVALID_PASSWORD};
}

// One certificate or one key with its attributes; ReadBag never stores a bag in which both are
// empty. The data is copied, so it outlives the decoded file.
struct Bag
{
    Bytes certificate; ///< DER, empty for a key bag
    Bytes key;         ///< PKCS #8, empty for a certificate bag
    // Raw bytes rather than text; they are only compared.
    std::string localKeyId;
    std::u16string friendlyName;
};

void ReadBag(PKCS12_SAFEBAG* bag, const char* pass, std::vector<Bag>& out)
{
    Bag b;
    // The attribute belongs to the bag and is not freed. Its type is tested first because the
    // value is a union.
    if (const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
        id && id->type == V_ASN1_OCTET_STRING)
        b.localKeyId.assign(reinterpret_cast<const char*>(id->value.octet_string->data),
                            id->value.octet_string->length);
    if (char* name = PKCS12_get_friendlyname(bag)) {
        b.friendlyName = Utf16(name);
        OPENSSL_free(name);
    }
    // p8 is a decrypted copy that this function owns, while plain points into the bag. Hence only
    // p8 is freed below.
    PKCS8_PRIV_KEY_INFO* p8 = nullptr;
    const PKCS8_PRIV_KEY_INFO* plain = nullptr;
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
    case NID_certBag:
        if (X509* x = PKCS12_SAFEBAG_get1_cert(bag)) {
            unsigned char* der = nullptr;
            const int n = i2d_X509(x, &der);
            if (n > 0) b.certificate.assign(der, der + n);
            OPENSSL_free(der);
            X509_free(x);
        }
        break;
    case NID_pkcs8ShroudedKeyBag:
        p8 = PKCS12_decrypt_skey_ex(bag, pass, -1, Lib(), nullptr);
        break;
    case NID_keyBag:
        plain = PKCS12_SAFEBAG_get0_p8inf(bag);
        break;
    default:
        // Other kinds of bag, such as CRLs and secrets, are skipped without failing the import.
        return;
    }
    if (p8 != nullptr || plain != nullptr) {
        unsigned char* der = nullptr;
        const int n = i2d_PKCS8_PRIV_KEY_INFO(p8 != nullptr ? p8 : plain, &der);
        if (n > 0) b.key.assign(der, der + n);
        // The buffer holds an unencrypted private key, so it is wiped as it is freed. This
        // precedes the Require, which may throw.
        OPENSSL_clear_free(der, n > 0 ? static_cast<std::size_t>(n) : 0);
        PKCS8_PRIV_KEY_INFO_free(p8);
        Require(!b.key.empty(), ERROR_INVALID_PASSWORD);
    }
    if (!b.certificate.empty() || !b.key.empty()) out.push_back(std::move(b));
}

// Bags of all safes end up in one list in file order, so a key can be matched with a certificate
// from another safe.
std::vector<Bag> ReadBags(PKCS12* p12, const char* pass)
{
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    Require(safes != nullptr, CRYPT_E_BAD_ENCODE);
    std::vector<Bag> bags;
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
        PKCS7* p7 = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* list = nullptr;
        // Plain and password-encrypted safes are read; with another content type list stays null
        // and the safe contributes nothing.
        const int type = OBJ_obj2nid(p7->type);
        if (type == NID_pkcs7_data) {
            list = PKCS12_unpack_p7data(p7);
        } else if (type == NID_pkcs7_encrypted && p7->d.encrypted && p7->d.encrypted->enc_data) {
            PKCS7_ENC_CONTENT* content = p7->d.encrypted->enc_data;
            list = static_cast<STACK_OF(PKCS12_SAFEBAG)*>(
                PKCS12_item_decrypt_d2i_ex(content->algorithm, ASN1_ITEM_rptr(PKCS12_SAFEBAGS), pass, -1,
                                           content->enc_data, 1, Lib(), nullptr));
            // A wrong password shows up as data that does not decrypt or decode, so a failure here
            // is reported as one. The stack is a raw pointer and must be freed before the throw.
            if (list == nullptr) {
                sk_PKCS7_pop_free(safes, PKCS7_free);
                throw PfxFailure{ERROR_INVALID_PASSWORD};
            }
        }
        for (int j = 0; list != nullptr && j < sk_PKCS12_SAFEBAG_num(list); ++j)
            ReadBag(sk_PKCS12_SAFEBAG_value(list, j), pass, bags);
        sk_PKCS12_SAFEBAG_pop_free(list, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    return bags;
}

// Imports the key unfinalised, sets its export policy and only then finalises it, since the policy
// has to be in place before the key is completed. The caller owns the returned handle.
NCRYPT_KEY_HANDLE ImportKey(NCRYPT_PROV_HANDLE provider, Bag& key, const std::u16string& name, DWORD flags)
{
    std::u16string terminated = name + u'\0';
    // The length is in bytes and includes the terminator appended above: a name from NewKeyName
    // has 36 characters, so 37 units make 74 bytes.
    NCryptBuffer buffer{static_cast<ULONG>(terminated.size() * 2), NCRYPTBUFFER_PKCS_KEY_NAME,
                        terminated.data()};
    NCryptBufferDesc list{0, 1, &buffer};
    // A key that is not to persist is imported without the name list and so stays unnamed.
    const bool persist = (flags & PKCS12_NO_PERSIST_KEY) == 0;
    NCRYPT_KEY_HANDLE handle = 0;
    const DWORD keyFlags =
        NCRYPT_DO_NOT_FINALIZE_FLAG | ((flags & CRYPT_MACHINE_KEYSET) ? NCRYPT_MACHINE_KEY_FLAG : 0);
    SECURITY_STATUS status =
        NCryptImportKey(provider, 0, u"PKCS8_PRIVATEKEY", persist ? &list : nullptr, &handle, key.key.data(),
                        static_cast<DWORD>(key.key.size()), keyFlags);
    DWORD policy =
        (flags & CRYPT_EXPORTABLE) ? NCRYPT_ALLOW_EXPORT_FLAG | NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG : 0;
    if (status == 0)
        status = NCryptSetProperty(handle, u"Export Policy", reinterpret_cast<PBYTE>(&policy), 4, 0);
    if (status == 0) status = NCryptFinalizeKey(handle, 0);
    // The handle may already exist when a later step fails, so it is released before the status is
    // thrown as the error code.
    if (status != 0) {
        if (handle != 0) NCryptFreeObject(handle);
        throw PfxFailure{static_cast<DWORD>(status)};
    }
    return handle;
}

/// Links a certificate to its key: by name for a persisted key, by handle (freed with the context) for one
/// that lives only in this process.
void LinkKey(PCCERT_CONTEXT c, NCRYPT_KEY_HANDLE key, std::u16string& name, DWORD flags)
{
    if ((flags & PKCS12_NO_PERSIST_KEY) == 0) {
        char16_t provider[] = u"Microsoft Software Key Storage Provider";
        CRYPT_KEY_PROV_INFO info{
            name.data(), provider, 0, (flags & CRYPT_MACHINE_KEYSET) ? NCRYPT_MACHINE_KEY_FLAG : 0,
            0,           nullptr,  0};
        CertSetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
        // The certificate now refers to the key by name, so the handle is no longer needed.
        NCryptFreeObject(key);
        return;
    }
    CERT_KEY_CONTEXT context{sizeof(CERT_KEY_CONTEXT), key, 0xFFFFFFFF};
    // The handle is not freed on this path, because the certificate context takes it over.
    CertSetCertificateContextProperty(c, CERT_KEY_CONTEXT_PROP_ID, 0, &context);
}

/// True when the PKCS #8 key of `key` is the private half of the public key of `cert`'s certificate.
bool KeyFitsCertificate(const Bag& key, const Bag& cert)
{
    const unsigned char* c = cert.certificate.data();
    X509* x = d2i_X509(nullptr, &c, static_cast<long>(cert.certificate.size()));
    const unsigned char* k = key.key.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &k, static_cast<long>(key.key.size()));
    EVP_PKEY* pkey = info != nullptr ? EVP_PKCS82PKEY(info) : nullptr;
    const bool fits = x != nullptr && pkey != nullptr && X509_check_private_key(x, pkey) == 1;
    EVP_PKEY_free(pkey);
    PKCS8_PRIV_KEY_INFO_free(info);
    X509_free(x);
    // A mismatch is an ordinary outcome while pairing, so the errors it queued are dropped.
    ERR_clear_error();
    return fits;
}

/// A key goes with the certificate of the same local key identifier; where either has none, with the
/// certificate whose public key it matches.
bool BelongTogether(const Bag& key, const Bag& cert)
{
    // With identifiers on both sides the comparison is final, and the public key is not consulted
    // even when they differ.
    if (!key.localKeyId.empty() && !cert.localKeyId.empty()) return key.localKeyId == cert.localKeyId;
    return KeyFitsCertificate(key, cert);
}

// Sixteen random bytes in hexadecimal after the prefix, 36 characters in all; the byte 0xA7
// becomes a7. A fresh name keeps an import from colliding with keys already stored.
std::u16string NewKeyName()
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string name = u"pfx-";
    for (uint8_t b : ksp::RandomBytes(16)) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 15]);
    }
    return name;
}

HCERTSTORE Import(const CRYPT_DATA_BLOB& pfx, LPCWSTR password, DWORD flags)
{
    const unsigned char* p = pfx.pbData;
    std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.cbData)));
    // Decoding leaves p just past the structure, so the second test rejects trailing bytes.
    Require(p12 != nullptr && p == pfx.pbData + pfx.cbData, CRYPT_E_BAD_ENCODE);
    const std::string given = Utf8(password);
    // The result may point into given, which therefore has to live until the bags are read.
    const char* pass = OpenPassword(p12.get(), given);
    std::vector<Bag> bags = ReadBags(p12.get(), pass);
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(uintptr_t{2}), 0, 0, 0, nullptr);
    NCRYPT_PROV_HANDLE provider = 0;
    NCryptOpenStorageProvider(&provider, nullptr, 0);
    // The store and provider are plain handles, so any exception from here on has to pass through
    // the handler below.
    try {
        for (Bag& cert : bags) {
            // Only certificates drive the loop. A key that matches none of them is never imported.
            if (cert.certificate.empty()) continue;
            PCCERT_CONTEXT c = nullptr;
            Require(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, cert.certificate.data(),
                                                     static_cast<DWORD>(cert.certificate.size()),
                                                     CERT_STORE_ADD_ALWAYS, &c) != 0,
                    CRYPT_E_BAD_ENCODE);
            if (!cert.friendlyName.empty()) {
                CRYPT_DATA_BLOB name{static_cast<DWORD>(cert.friendlyName.size() * 2),
                                     reinterpret_cast<uint8_t*>(cert.friendlyName.data())};
                CertSetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, 0, &name);
            }
            // The first matching key wins. A key that fits two certificates is imported twice,
            // each time under its own name.
            for (Bag& key : bags) {
                const bool match = !key.key.empty() && BelongTogether(key, cert);
                if (!match) continue;
                std::u16string name = NewKeyName();
                // The import runs before LinkKey is entered, so no link is made when it throws.
                LinkKey(c, ImportKey(provider, key, name, flags), name, flags);
                break;
            }
            CertFreeCertificateContext(c);
        }
    } catch (...) {
        NCryptFreeObject(provider);
        // Forced, because a certificate context may still be held at the point of failure.
        CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
        throw;
    }
    NCryptFreeObject(provider);
    return store;
}

// ---- export

/// The PKCS #8 key of a certificate, or empty when it has none; fails when the key does not export.
Bytes KeyOf(PCCERT_CONTEXT c)
{
    // No key gives an empty result while a key that refuses export throws, as Export answers the
    // two cases under different flags.
    CertificateKey key(c);
    if (!key.Key()) return {};
    DWORD error = 0;
    std::vector<uint8_t> blob = key.Key()->Pkcs8(error);
    Require(error == 0, error);
    return Bytes(blob.begin(), blob.end());
}

struct BagsFree
{
    void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const
    {
        sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
    }
};

Bytes Export(HCERTSTORE store, LPCWSTR password, DWORD flags)
{
    const std::string pass = Utf8(password);
    STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree> certOwner, keyOwner;
    PCCERT_CONTEXT c = nullptr;
    unsigned char id = 0;
    // Each step of the enumeration frees the previous context, so the loop body frees c itself
    // only where it throws on purpose.
    while ((c = CertEnumCertificatesInStore(store, c)) != nullptr) {
        const unsigned char* p = c->pbCertEncoded;
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(c->cbCertEncoded));
        PKCS12_SAFEBAG* bag = x != nullptr ? PKCS12_add_cert(&certBags, x) : nullptr;
        // PKCS12_add_cert creates the stack on first use and changes certBags behind the owner's
        // back. The owner must let go first: a reset to the pointer it already holds would free
        // the live stack.
        certOwner.release();
        certOwner.reset(certBags);
        X509_free(x);
        Require(bag != nullptr, CRYPT_E_BAD_ENCODE);
        DWORD size = 0;
        if (CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size)) {
            // The property size is in bytes, hence the halving. A stored terminator is stripped
            // next, so 6 bytes may end as a name of two characters.
            std::u16string name(size / 2, u'\0');
            CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, name.data(), &size);
            while (!name.empty() && name.back() == 0)
                name.pop_back();
            PKCS12_add_friendlyname_utf8(bag, Utf8(name.c_str()).c_str(), -1);
        }
        if ((flags & EXPORT_PRIVATE_KEYS) == 0) continue;
        Bytes key;
        try {
            key = KeyOf(c);
        } catch (const PfxFailure&) {
            // Unless asked to report it, a key that does not export is treated as absent. It then
            // falls under the REPORT_NO_PRIVATE_KEY test below.
            if (flags & REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY) {
                CertFreeCertificateContext(c);
                throw;
            }
        }
        if (key.empty()) {
            if (flags & REPORT_NO_PRIVATE_KEY) {
                CertFreeCertificateContext(c);
                throw PfxFailure{static_cast<DWORD>(NTE_NO_KEY)};
            }
            // The certificate's bag is already in the stack, so it is exported without a key or
            // local key identifier.
            continue;
        }
        const unsigned char* k = key.data();
        EVP_PKEY* pkey = d2i_AutoPrivateKey_ex(nullptr, &k, static_cast<long>(key.size()), Lib(), nullptr);
        // The encoded key is cleared once decoded and not earlier, since k points into it.
        std::fill(key.begin(), key.end(), uint8_t{0});
        PKCS12_SAFEBAG* keyBag = pkey != nullptr
                                     ? PKCS12_add_key_ex(&keyBags, pkey, 0, kIterations, NID_aes_256_cbc,
                                                         pass.c_str(), Lib(), nullptr)
                                     : nullptr;
        keyOwner.release();
        keyOwner.reset(keyBags);
        EVP_PKEY_free(pkey);
        Require(keyBag != nullptr, CRYPT_E_BAD_ENCODE);
        ++id;
        // Certificate and key get the same identifier, 1 for the first exported key, by which
        // BelongTogether pairs them on import.
        PKCS12_add_localkeyid(bag, &id, 1);
        PKCS12_add_localkeyid(keyBag, &id, 1);
    }
    STACK_OF(PKCS7)* safes = nullptr;
    bool ok = certBags == nullptr || PKCS12_add_safe_ex(&safes, certBags, NID_aes_256_cbc, kIterations,
                                                        pass.c_str(), Lib(), nullptr) == 1;
    // The key bags were each encrypted when added, so their safe is stored as plain data, which is
    // what -1 selects. The certificates' safe is encrypted as a whole.
    ok = ok &&
         (keyBags == nullptr || PKCS12_add_safe_ex(&safes, keyBags, -1, 0, nullptr, Lib(), nullptr) == 1);
    // An empty store yields no safes; the empty stack still lets a file without bags be written.
    if (safes == nullptr) safes = sk_PKCS7_new_null();
    std::unique_ptr<PKCS12, P12Free> p12(ok ? PKCS12_add_safes_ex(safes, 0, Lib(), nullptr) : nullptr);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    // The MAC covers the packed safes, so it comes last. Without a salt given, OpenSSL generates
    // one.
    Require(p12 && PKCS12_set_mac(p12.get(), pass.c_str(), -1, nullptr, 0, kIterations, EVP_sha256()) == 1,
            CRYPT_E_BAD_ENCODE);
    unsigned char* der = nullptr;
    const int size = i2d_PKCS12(p12.get(), &der);
    Require(size > 0, CRYPT_E_BAD_ENCODE);
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

// Runs the body and maps an exception to a last-error code plus the given failure value. On
// success the last error is left alone.
template <class R, class Body>
R Guarded(R failed, Body&& body) noexcept
{
    try {
        return body();
    } catch (const PfxFailure& f) {
        kz::SetLastError(f.code);
    } catch (const std::bad_alloc&) {
        kz::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        kz::SetLastError(static_cast<DWORD>(NTE_FAIL));
    }
    return failed;
}

} // namespace

extern "C" {

HCERTSTORE KZ_WINAPI PFXImportCertStore(CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword, DWORD dwFlags)
{
    if (pPFX == nullptr || pPFX->pbData == nullptr) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    // The result type is spelled out because nullptr alone would deduce the wrong one.
    return Guarded<HCERTSTORE>(nullptr, [&] { return Import(*pPFX, szPassword, dwFlags); });
}

BOOL KZ_WINAPI PFXExportCertStoreEx(HCERTSTORE hStore, CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword,
                                    void* pvPara, DWORD dwFlags)
{
    (void)pvPara;
    if (pPFX == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(0, [&] {
        // The bytes are made first; the caller's buffer is only written when they fit.
        const Bytes pfx = Export(hStore, szPassword, dwFlags);
        // cbData is both input and output, so the caller's capacity is saved before the needed
        // size overwrites it. With 2600 bytes made and room for 2048, the call fails with
        // ERROR_MORE_DATA and cbData says 2600.
        const DWORD given = pPFX->cbData;
        pPFX->cbData = static_cast<DWORD>(pfx.size());
        // A null buffer asks for the size only. The file is built anew on the next call, with
        // fresh salts.
        if (pPFX->pbData == nullptr) return BOOL{1};
        Require(given >= pfx.size(), ERROR_MORE_DATA);
        std::memcpy(pPFX->pbData, pfx.data(), pfx.size());
        return BOOL{1};
    });
}

} // extern "C"

} // namespace kz::cng
