// What a blob or file holds (CryptQueryObject), serialized store elements, and PKCS #8 keys into key
// containers.

#include "ApiGuard.h"
#include "CertStore.h"
#include "CspObjects.h"
#include "KeyMaterial.h"
#include "LastError.h"
#include "StructCodec.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Streams.h>

#include <openssl/evp.h>

#include <cstring>
#include <string_view>

namespace kz::cng {
namespace {

using codec::Bytes;
using Span = std::span<const uint8_t>;

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// The two ids that mark the entry holding the encoded object itself, as opposed to a property of
// it.
constexpr DWORD kCertPropertyId = CERT_CERT_PROP_ID, kCrlPropertyId = CERT_CRL_PROP_ID;
constexpr char kSignedData[] = "1.2.840.113549.1.7.2";

// Content type n is asked for by bit n: CERT_QUERY_CONTENT_CERT is 1, so its flag is 2.
DWORD ContentFlag(DWORD content)
{
    return 1u << content;
}

// Returns a copy of the input, from memory or from the file whose UTF-16 path `object` points at.
// Failures leave as exceptions, so callers need no result check.
Bytes ReadObject(DWORD type, const void* object)
{
    if (object == nullptr) cert::Fail(E_INVALIDARG);
    if (type == CERT_QUERY_OBJECT_BLOB) {
        const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(object);
        // A null pointer is accepted when the length is zero and gives empty bytes, which then
        // match no kind of content.
        if (blob->cbData != 0 && blob->pbData == nullptr) cert::Fail(E_INVALIDARG);
        return Bytes(blob->pbData, blob->pbData + blob->cbData);
    }
    if (type != CERT_QUERY_OBJECT_FILE) cert::Fail(E_INVALIDARG);
    // Trouble with opening and with reading is reported as the same error, and stream exceptions
    // do not get past this function.
    try {
        TFileStream file(String(static_cast<const char16_t*>(object)), fmOpenRead);
        Bytes data(static_cast<std::size_t>(file.GetSize()));
        file.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
        return data;
    } catch (const kz::Exception&) {
        cert::Fail(ERROR_FILE_NOT_FOUND);
    }
}

/// The bytes of Base64 text, the armour lines of PEM left out; empty when it is not Base64.
Bytes FromBase64(Span data)
{
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    // With armour, only what lies between the end of the BEGIN line and the END marker is decoded.
    // For "-----BEGIN X-----", newline, "AAAA", newline, "-----END", bodyStart is 17 and end is
    // 23, so 5 characters from 18 remain. Text without armour is taken whole.
    if (const auto begin = text.find("-----BEGIN"); begin != std::string_view::npos) {
        const auto bodyStart = text.find('\n', begin);
        const auto end = text.find("-----END", begin + 1);
        // Covers a missing END line and an END marker on the same line as BEGIN, where the length
        // computed below would wrap around.
        if (bodyStart == std::string_view::npos || end == std::string_view::npos || end < bodyStart)
            return {};
        text = text.substr(bodyStart + 1, end - bodyStart - 1);
    }
    // Four characters make three bytes, and the extra 3 cover a remainder: 8 characters reserve 9
    // bytes for at most 6. Line breaks count too, so this only errs on the large side.
    Bytes out(text.size() / 4 * 3 + 3);
    EVP_ENCODE_CTX* context = EVP_ENCODE_CTX_new();
    int written = 0, last = 0;
    EVP_DecodeInit(context);
    // EVP_DecodeUpdate returns 0 or 1 on success and -1 on bad input, hence the test for not
    // negative, while EVP_DecodeFinal must return exactly 1. The context is freed before the
    // result is looked at, so both outcomes release it.
    const bool ok =
        EVP_DecodeUpdate(context, out.data(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) >= 0 &&
        EVP_DecodeFinal(context, out.data() + written, &last) == 1;
    EVP_ENCODE_CTX_free(context);
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

/// The object identifier of a PKCS #7 ContentInfo, or empty when the bytes are not one.
std::string ContentType(Span data)
{
    std::optional<der::Tlv> whole = der::Whole(data);
    if (!whole || whole->tag != der::kSequence) return {};
    der::Reader r(whole->content);
    std::optional<der::Tlv> oid = r.NextIf(der::kOid);
    // Content must follow the identifier; a sequence holding an identifier alone does not count.
    if (!oid || !r.More()) return {};
    const std::string text = der::OidToText(oid->content);
    // The rfind from position 0 is a prefix test, so only the PKCS #7 family of types passes and
    // any other identifier comes back empty.
    return text.rfind("1.2.840.113549.1.7.", 0) == 0 ? text : std::string{};
}

// Looks at the outline only: a sequence that starts with the integer 3, followed by a PKCS #7
// ContentInfo. No password is needed and nothing is decrypted.
bool IsPfx(Span data)
{
    std::optional<der::Tlv> whole = der::Whole(data);
    if (!whole || whole->tag != der::kSequence) return false;
    der::Reader r(whole->content);
    std::optional<der::Tlv> version = r.NextIf(der::kInteger);
    return version && version->content.size() == 1 && version->content[0] == 3 &&
           !ContentType(r.Next().whole).empty();
}

bool IsRequest(Span data)
{
    codec::Layout layout;
    try {
        // Both the request body and the signed wrapper around it must decode. The layout has no
        // buffer, so the decoder only measures. An exception from it counts as no.
        return codec::Decode(X509_CERT_REQUEST_TO_BE_SIGNED, data, 0, layout) &&
               codec::Decode(X509_CERT, data, 0, layout);
    } catch (const cert::Error&) {
        return false;
    }
}

// The data is a view into the element that was parsed, so entries must not outlive those bytes.
struct SerializedEntry
{
    DWORD id;
    Span data;
};

/// The entries of a serialized element: property id, encoding type and length, then the bytes.
std::optional<std::vector<SerializedEntry>> SerializedEntries(Span data)
{
    std::vector<SerializedEntry> entries;
    std::size_t at = 0;
    while (at < data.size()) {
        // `at` never passes the end, so the subtraction cannot wrap, whereas adding a length taken
        // from the input to `at` could. A remainder shorter than the 12-byte header makes the
        // whole element invalid.
        if (data.size() - at < 12) return std::nullopt;
        DWORD id, encoding, length;
        // The fields are copied out because entries of odd length leave the next header unaligned.
        std::memcpy(&id, data.data() + at, 4);
        std::memcpy(&encoding, data.data() + at + 4, 4);
        std::memcpy(&length, data.data() + at + 8, 4);
        at += 12;
        // A length of 5 with 4 bytes left fails here, before subspan would reach past the end.
        if (data.size() - at < length) return std::nullopt;
        entries.push_back({id, data.subspan(at, length)});
        at += length;
        if (id == kCertPropertyId || id == kCrlPropertyId) break; // the object ends the element
    }
    // Properties without a closing certificate or revocation list are refused. Callers rely on
    // this: the last entry of a successful result is the object.
    if (entries.empty() || (entries.back().id != kCertPropertyId && entries.back().id != kCrlPropertyId))
        return std::nullopt;
    return entries;
}

/// Properties that a serialized element carries as plain bytes; handles and records are not taken.
bool IsBlobProperty(DWORD id)
{
    // The two hash properties are skipped as well, though they are plain bytes, so an element
    // cannot supply the hash for the context made from it.
    return id != CERT_KEY_PROV_HANDLE_PROP_ID && id != CERT_KEY_PROV_INFO_PROP_ID &&
           id != CERT_KEY_CONTEXT_PROP_ID && id != CERT_NCRYPT_KEY_HANDLE_PROP_ID &&
           id != CERT_SHA1_HASH_PROP_ID && id != CERT_MD5_HASH_PROP_ID;
}

// The caller owns the returned store and must close it. It is never null, since failure leaves by
// exception.
HCERTSTORE MemoryStore()
{
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    if (store == nullptr) cert::Fail(kz::GetLastError());
    return store;
}

/// Adds a serialized element to `store` (or makes a context of its own when there is none).
DWORD AddSerialized(HCERTSTORE store, Span element, DWORD disposition, DWORD typeFlags, const void** context)
{
    std::optional<std::vector<SerializedEntry>> entries = SerializedEntries(element);
    if (!entries) cert::Fail(CRYPT_E_ASN1_BADTAG);
    const SerializedEntry& object = entries->back();
    const DWORD type = object.id == kCertPropertyId ? CERT_STORE_CERTIFICATE_CONTEXT : CERT_STORE_CRL_CONTEXT;
    // Context type n is accepted by bit n, as with content types. The test stands before a store
    // is opened or anything is added, so a refusal has nothing to undo.
    if ((typeFlags & (1u << type)) == 0) cert::Fail(CRYPT_E_NO_MATCH);
    const HCERTSTORE target = store != nullptr ? store : MemoryStore();
    const auto size = static_cast<DWORD>(object.data.size());
    const void* added = nullptr;
    bool ok;
    if (type == CERT_STORE_CRL_CONTEXT) {
        PCCRL_CONTEXT crl = nullptr;
        ok = CertAddEncodedCRLToStore(target, kEncoding, object.data.data(), size, disposition, &crl);
        added = crl;
    } else {
        PCCERT_CONTEXT certificate = nullptr;
        ok = CertAddEncodedCertificateToStore(target, kEncoding, object.data.data(), size, disposition,
                                              &certificate);
        // The bound i + 1 stops before the last entry, which is the certificate itself. The first
        // property that cannot be set ends the loop and fails the call.
        for (std::size_t i = 0; ok && i + 1 < entries->size(); ++i) {
            const SerializedEntry& p = (*entries)[i];
            if (!IsBlobProperty(p.id)) continue;
            CRYPT_DATA_BLOB value{static_cast<DWORD>(p.data.size()), const_cast<uint8_t*>(p.data.data())};
            ok = CertSetCertificateContextProperty(certificate, p.id, 0, &value);
        }
        // Recorded even if setting a property failed, so that the failure branch below can free
        // the context.
        added = certificate;
    }
    // Read before the closing and freeing calls below, which could replace the last error.
    const DWORD error = kz::GetLastError();
    if (store == nullptr) CertCloseStore(target, 0); // the context keeps what it needs
    if (!ok) {
        type == CERT_STORE_CRL_CONTEXT ? CertFreeCRLContext(static_cast<PCCRL_CONTEXT>(added))
                                       : CertFreeCertificateContext(static_cast<PCCERT_CONTEXT>(added));
        cert::Fail(error);
    }
    // The context passes to the caller if a place for it was given; otherwise it is freed here.
    if (context != nullptr)
        *context = added;
    else if (type == CERT_STORE_CRL_CONTEXT)
        CertFreeCRLContext(static_cast<PCCRL_CONTEXT>(added));
    else
        CertFreeCertificateContext(static_cast<PCCERT_CONTEXT>(added));
    return type;
}

// What identification has opened so far. There is no destructor, so whoever holds one must pass
// its members on or call Close.
struct Found
{
    DWORD content = 0;
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    const void* context = nullptr;
};

// Does not free the context: CryptQueryObject hands that out or frees it first, by its type. The
// reset to blank lets a further attempt reuse the same object.
void Close(Found& found)
{
    if (found.store != nullptr) CertCloseStore(found.store, 0);
    if (found.message != nullptr) CryptMsgClose(found.message);
    found = {};
}

/// A certificate or revocation list: its context and a memory store that holds it.
bool OpenSingle(Span data, DWORD content, Found& found)
{
    found.store = MemoryStore();
    const auto size = static_cast<DWORD>(data.size());
    bool ok;
    if (content == CERT_QUERY_CONTENT_CERT) {
        // The API needs the address of a typed pointer, so the context goes through a local before
        // it is stored as untyped.
        PCCERT_CONTEXT c = nullptr;
        ok = CertAddEncodedCertificateToStore(found.store, kEncoding, data.data(), size,
                                              CERT_STORE_ADD_ALWAYS, &c);
        found.context = c;
    } else {
        PCCRL_CONTEXT c = nullptr;
        ok = CertAddEncodedCRLToStore(found.store, kEncoding, data.data(), size, CERT_STORE_ADD_ALWAYS, &c);
        found.context = c;
    }
    found.content = content;
    if (!ok) Close(found);
    return ok;
}

bool OpenMessage(Span data, const std::string& type, Found& found)
{
    found.content = type == kSignedData ? CERT_QUERY_CONTENT_PKCS7_SIGNED : CERT_QUERY_CONTENT_PKCS7_UNSIGNED;
    // Only signed data gets a store of the certificates it carries. Whether the message is
    // accepted turns on the decoder below alone.
    if (found.content == CERT_QUERY_CONTENT_PKCS7_SIGNED)
        found.store =
            CryptGetMessageCertificates(kEncoding, 0, 0, data.data(), static_cast<DWORD>(data.size()));
    found.message = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    // The final argument 1 says that this single update is the whole message.
    if (found.message == nullptr ||
        !CryptMsgUpdate(found.message, data.data(), static_cast<DWORD>(data.size()), 1)) {
        Close(found);
        return false;
    }
    return true;
}

/// Tries the kinds of content the caller accepts, in the system's order.
bool Identify(Span data, DWORD expected, Found& found)
{
    // Kinds the caller did not ask for are not even tried, so the same bytes may be reported
    // differently under other flags.
    auto wanted = [&](DWORD content) { return (expected & ContentFlag(content)) != 0; };
    if (wanted(CERT_QUERY_CONTENT_CERT)) {
        try {
            // A trial decode: null or an exception means that the bytes are something else, and
            // the search goes on.
            if (cert::DecodeCertificate(data.data(), data.size()) != nullptr)
                return OpenSingle(data, CERT_QUERY_CONTENT_CERT, found);
        } catch (const cert::Error&) {
        }
    }
    if (wanted(CERT_QUERY_CONTENT_CRL)) {
        if (PCCRL_CONTEXT crl =
                CertCreateCRLContext(kEncoding, data.data(), static_cast<DWORD>(data.size()))) {
            // This context only served as a test; OpenSingle creates the one that is kept,
            // together with its store.
            CertFreeCRLContext(crl);
            return OpenSingle(data, CERT_QUERY_CONTENT_CRL, found);
        }
    }
    // The parse comes first so that no store is opened for bytes of another shape. Only the
    // certificate flag is passed below, so a serialized revocation list throws there, and the
    // search continues after Close.
    if (wanted(CERT_QUERY_CONTENT_SERIALIZED_CERT) && SerializedEntries(data)) {
        found.store = MemoryStore();
        try {
            found.content =
                AddSerialized(found.store, data, CERT_STORE_ADD_ALWAYS, CERT_STORE_CERTIFICATE_CONTEXT_FLAG,
                              &found.context) == CERT_STORE_CERTIFICATE_CONTEXT
                    ? CERT_QUERY_CONTENT_SERIALIZED_CERT
                    : 0;
            return true;
        } catch (const cert::Error&) {
            Close(found);
        }
    }
    const std::string type = ContentType(data);
    if (!type.empty()) {
        const DWORD content =
            type == kSignedData ? CERT_QUERY_CONTENT_PKCS7_SIGNED : CERT_QUERY_CONTENT_PKCS7_UNSIGNED;
        // An unwanted kind of message does not end the search; the request and PFX tests still
        // follow.
        if (wanted(content)) return OpenMessage(data, type, found);
    }
    // Requests and PFX data are only named: store, message and context stay null.
    if (wanted(CERT_QUERY_CONTENT_PKCS10) && IsRequest(data))
        return (found.content = CERT_QUERY_CONTENT_PKCS10), true;
    if (wanted(CERT_QUERY_CONTENT_PFX) && IsPfx(data)) return (found.content = CERT_QUERY_CONTENT_PFX), true;
    return false;
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                                DWORD dwExpectedFormatTypeFlags, DWORD dwFlags,
                                DWORD* pdwMsgAndCertEncodingType, DWORD* pdwContentType, DWORD* pdwFormatType,
                                HCERTSTORE* phCertStore, HCRYPTMSG* phMsg, const void** ppvContext)
{
    (void)dwFlags;
    return Guarded([&]() -> BOOL {
        const Bytes raw = ReadObject(dwObjectType, pvObject);
        Found found;
        DWORD format = 0;
        // Raw bytes are tried first. Base64 is decoded only if that found nothing, and an empty
        // decode result is not examined. A nonzero format doubles as the sign of success.
        if ((dwExpectedFormatTypeFlags & CERT_QUERY_FORMAT_FLAG_BINARY) != 0 &&
            Identify(raw, dwExpectedContentTypeFlags, found))
            format = CERT_QUERY_FORMAT_BINARY;
        Bytes decoded;
        if (format == 0 && (dwExpectedFormatTypeFlags & CERT_QUERY_FORMAT_FLAG_BASE64_ENCODED) != 0 &&
            !(decoded = FromBase64(raw)).empty() && Identify(decoded, dwExpectedContentTypeFlags, found))
            format = CERT_QUERY_FORMAT_BASE64_ENCODED;
        if (format == 0) cert::Fail(CRYPT_E_NO_MATCH);
        if (pdwMsgAndCertEncodingType != nullptr) *pdwMsgAndCertEncodingType = kEncoding;
        if (pdwContentType != nullptr) *pdwContentType = found.content;
        if (pdwFormatType != nullptr) *pdwFormatType = format;
        // Moves ownership: a value that was handed out is set to null, so Close below leaves it
        // alone. With no place to put it, the value stays and Close releases it.
        auto handOut = [](auto* out, auto& value) {
            if (out != nullptr) *out = value, value = nullptr;
        };
        handOut(phCertStore, found.store);
        handOut(phMsg, found.message);
        if (found.context != nullptr && ppvContext != nullptr) {
            *ppvContext = found.context;
        } else if (found.context != nullptr) {
            // The content type tells which kind of context this is: CERT_QUERY_CONTENT_CRL alone
            // carries a revocation list, while plain and serialized certificates both carry a
            // certificate.
            found.content == CERT_QUERY_CONTENT_CRL
                ? CertFreeCRLContext(static_cast<PCCRL_CONTEXT>(found.context))
                : CertFreeCertificateContext(static_cast<PCCERT_CONTEXT>(found.context));
        }
        found.context = nullptr;
        Close(found);
        return 1;
    });
}

BOOL KZ_WINAPI CertAddSerializedElementToStore(HCERTSTORE hCertStore, const uint8_t* pbElement,
                                               DWORD cbElement, DWORD dwAddDisposition, DWORD dwFlags,
                                               DWORD dwContextTypeFlags, DWORD* pdwContextType,
                                               const void** ppvContext)
{
    (void)dwFlags;
    // The results are cleared before any check, so a failed call leaves zero and null and not the
    // caller's old values.
    if (pdwContextType != nullptr) *pdwContextType = 0;
    if (ppvContext != nullptr) *ppvContext = nullptr;
    // This stands outside Guarded, so the error is returned through Fail and not thrown with
    // cert::Fail.
    if (pbElement == nullptr) return Fail(E_INVALIDARG);
    return Guarded([&]() -> BOOL {
        // A null store is allowed: the element then gets a context of its own, which ppvContext
        // receives.
        const DWORD type = AddSerialized(hCertStore, {pbElement, cbElement}, dwAddDisposition,
                                         dwContextTypeFlags, ppvContext);
        if (pdwContextType != nullptr) *pdwContextType = type;
        return 1;
    });
}

BOOL KZ_WINAPI CryptImportPKCS8(CRYPT_PKCS8_IMPORT_PARAMS sImportParams, DWORD dwFlags,
                                HCRYPTPROV* phCryptProv, void* pvAuxInfo)
{
    (void)pvAuxInfo;
    return Guarded([&]() -> BOOL {
        const Span der(sImportParams.PrivateKey.pbData, sImportParams.PrivateKey.cbData);
        if (der.data() == nullptr) cert::Fail(E_INVALIDARG);
        // Decoding takes two passes: a layout without a buffer counts the bytes needed, then a
        // second one over a buffer of that size is filled. The inner key below goes the same way.
        codec::Layout measure;
        if (!codec::Decode(PKCS_PRIVATE_KEY_INFO, der, 0, measure)) cert::Fail(CRYPT_E_ASN1_BADTAG);
        Bytes record(measure.Used());
        codec::Layout place(record.data(), record.size());
        codec::Decode(PKCS_PRIVATE_KEY_INFO, der, 0, place);
        // `info` points into `record`, which must therefore stay alive and unresized through the
        // resolve callback.
        auto* info = reinterpret_cast<CRYPT_PRIVATE_KEY_INFO*>(record.data());
        // This is the identifier of RSA encryption. The key decoder below understands only that
        // form, so other algorithms stop here.
        if (std::strcmp(info->Algorithm.pszObjId, "1.2.840.113549.1.1.1") != 0)
            cert::Fail(capi::NTE_BAD_ALGID);
        codec::Layout blobMeasure;
        const Span key(info->PrivateKey.pbData, info->PrivateKey.cbData);
        if (!codec::Decode(PKCS_RSA_PRIVATE_KEY, key, 0, blobMeasure)) cert::Fail(CRYPT_E_ASN1_BADTAG);
        // The decoded private key is held in SecureBytes, unlike the outer record, and is passed
        // to CryptImportKey as it stands.
        SecureBytes blob(blobMeasure.Used());
        codec::Layout blobPlace(blob.data(), blob.size());
        codec::Decode(PKCS_RSA_PRIVATE_KEY, key, 0, blobPlace);

        HCRYPTPROV provider = 0;
        // Remembers where the provider comes from: one acquired here is released here if the
        // caller does not receive it, while one from the callback is not.
        const bool resolved = sImportParams.pResolvehCryptProvFunc != nullptr;
        if (resolved) {
            if (!sImportParams.pResolvehCryptProvFunc(info, &provider, sImportParams.pVoidResolveFunc))
                cert::Fail(kz::GetLastError());
        } else if (!capi::CryptAcquireContextW(&provider, nullptr, nullptr, capi::PROV_RSA_FULL,
                                               capi::CRYPT_VERIFYCONTEXT)) {
            cert::Fail(kz::GetLastError());
        }
        capi::HCRYPTKEY handle = 0;
        // Of the caller's flags only CRYPT_EXPORTABLE reaches the import; other bits are dropped
        // silently.
        const bool imported = capi::CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0,
                                                   dwFlags & capi::CRYPT_EXPORTABLE, &handle);
        // Saved now because destroying the key handle or releasing the provider may change the
        // last error.
        const DWORD error = kz::GetLastError();
        if (imported) capi::CryptDestroyKey(handle);
        // On success the provider passes to the caller, who must release it. The key handle is not
        // part of the result and is already closed.
        if (imported && phCryptProv != nullptr) {
            *phCryptProv = provider;
            return 1;
        }
        if (!resolved) capi::CryptReleaseContext(provider, 0);
        return imported ? 1 : Fail(error);
    });
}

} // extern "C"

} // namespace kz::cng
