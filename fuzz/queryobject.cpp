// What a blob holds (CryptQueryObject over every content and format), serialized store elements and
// PKCS #8 keys. The first byte picks the reader; the rest is the object.
#include "CryptoApi.h"
#include "Support.h"
#include "WinCert.h"
#include "WinEncode.h"
#include "WinMsg.h"

#include <cstddef>

using namespace kz::cng;

namespace {

// The CERT_QUERY_CONTENT_ names are indexes while CryptQueryObject takes a mask, so each one is
// shifted into a bit: CERT_QUERY_CONTENT_CERT is 1 and gives the bit 2.
constexpr DWORD kEveryContent =
    1u << CERT_QUERY_CONTENT_CERT | 1u << CERT_QUERY_CONTENT_CRL | 1u << CERT_QUERY_CONTENT_SERIALIZED_CERT |
    1u << CERT_QUERY_CONTENT_PKCS7_SIGNED | 1u << CERT_QUERY_CONTENT_PKCS7_UNSIGNED |
    1u << CERT_QUERY_CONTENT_PKCS10 | 1u << CERT_QUERY_CONTENT_PFX;

// Expects a content index, not a mask bit. Whatever is not the CRL index is freed as a
// certificate, which is why AddSerialized can pass 0 for one. Null is accepted because a query
// that finds a message or a PFX gives no single context.
void FreeContext(DWORD content, const void* context)
{
    if (context == nullptr) return;
    if (content == CERT_QUERY_CONTENT_CRL)
        CertFreeCRLContext(static_cast<PCCRL_CONTEXT>(context));
    else
        CertFreeCertificateContext(static_cast<PCCERT_CONTEXT>(context));
}

/// Asks what the object holds, as a blob or, when `file` is set, as a file that holds the bytes.
void Query(kz::fuzz::Bytes& object, DWORD contents, DWORD formats, bool file = false)
{
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(object.size()), object.data()};
    static const std::u16string path = [] {
        const std::string name = kz::fuzz::PrivateHome() + "/object";
        return std::u16string(name.begin(), name.end());
    }();
    // The path stays the same for the whole process, so the file has to be rewritten before the
    // query, or it would still hold an earlier object.
    if (file) kz::fuzz::WriteFile(std::string(path.begin(), path.end()), object);
    DWORD encoding = 0, content = 0, format = 0;
    HCERTSTORE store = nullptr;
    HCRYPTMSG msg = nullptr;
    const void* context = nullptr;
    // The object pointer is a UTF-16 path for a file and the blob structure otherwise, so it must
    // switch together with the object type.
    if (!CryptQueryObject(file ? CERT_QUERY_OBJECT_FILE : CERT_QUERY_OBJECT_BLOB,
                          file ? static_cast<const void*>(path.c_str()) : &blob, contents, formats, 0,
                          &encoding, &content, &format, &store, &msg, &context))
        return;
    if (store != nullptr) {
        // Each call frees the context handed in as the previous one, so a walk to null leaves
        // nothing to release; leaving the loop early would leak the current context.
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
             c = CertEnumCertificatesInStore(store, c)) {
        }
        for (PCCRL_CONTEXT c = CertEnumCRLsInStore(store, nullptr); c != nullptr;
             c = CertEnumCRLsInStore(store, c)) {
        }
        CertCloseStore(store, 0);
    }
    if (msg != nullptr) {
        DWORD size = 0;
        if (CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &size)) {
            kz::fuzz::Bytes value(size);
            CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, value.data(), &size);
        }
        CryptMsgClose(msg);
    }
    FreeContext(content, context);
}

void AddSerialized(kz::fuzz::Bytes& element, DWORD disposition)
{
    HCERTSTORE store = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    if (store == nullptr) return;
    for (int round = 0; round < 2; ++round) { // the second add meets the first
        DWORD type = 0;
        const void* context = nullptr;
        // The context given back is a reference apart from the one the store holds, so it is freed
        // in each round that succeeds.
        if (CertAddSerializedElementToStore(store, element.data(), static_cast<DWORD>(element.size()),
                                            disposition, 0, CERT_STORE_ALL_CONTEXT_FLAG, &type, &context))
            FreeContext(type == CERT_STORE_CRL_CONTEXT ? CERT_QUERY_CONTENT_CRL : 0, context);
    }
    DWORD type = 0;
    const void* own = nullptr;
    // Without a store the element becomes a context that belongs to none, and freeing it here is
    // what ends it.
    if (CertAddSerializedElementToStore(nullptr, element.data(), static_cast<DWORD>(element.size()),
                                        disposition, 0, CERT_STORE_ALL_CONTEXT_FLAG, &type, &own))
        FreeContext(type == CERT_STORE_CRL_CONTEXT ? CERT_QUERY_CONTENT_CRL : 0, own);
    CertCloseStore(store, 0);
}

void ImportPkcs8(kz::fuzz::Bytes& der)
{
    CRYPT_PKCS8_IMPORT_PARAMS params{};
    params.PrivateKey = {static_cast<DWORD>(der.size()), der.data()};
    HCRYPTPROV provider = 0;
    // A provider handle exists only after a successful import, so the release depends on the
    // result.
    if (CryptImportPKCS8(params, 0, &provider, nullptr)) kz::capi::CryptReleaseContext(provider, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    kz::fuzz::PrivateHome();
    kz::fuzz::Bytes object(data + 1, data + size);
    switch (data[0] % 4) {
    case 0: // bit 2 set: the same bytes as a file
        Query(object, kEveryContent, CERT_QUERY_FORMAT_FLAG_ALL, (data[0] & 0x4) != 0);
        break;
    case 1: // one content at a time, as callers that expect one kind ask
        // The high four bits are the content index and bit 3 the format: 0x29 leaves 1 modulo 4,
        // asks for index 2 (mask 4) and, with bit 3 set, for Base64.
        Query(object, 1u << (data[0] >> 4 & 0xF),
              data[0] & 0x8 ? CERT_QUERY_FORMAT_FLAG_BASE64_ENCODED : CERT_QUERY_FORMAT_FLAG_BINARY);
        break;
    case 2:
        // The upper six bits are folded into the dispositions 1 to 7: 0x1E gives 7, then 0 modulo
        // 7, so 1.
        AddSerialized(object, 1 + (data[0] >> 2) % 7);
        break;
    default:
        ImportPkcs8(object);
        break;
    }
    return 0;
}
