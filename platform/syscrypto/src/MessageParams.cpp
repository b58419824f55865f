/*
 * Turns one parameter of a decoded CMS message into a self-contained block that can be copied to
 * the caller. OfCms picks the parameter, reads it through OpenSSL and has the helpers fill a Flat,
 * whose fixed record comes first and whose strings, blobs and arrays are appended behind it. The
 * block's vector may move while it grows, so places in it are held as offsets, and pointer fields
 * stay zero until CopyTo writes addresses that fit the output buffer. Errors leave as
 * envelope::Failure with a system error code.
 */
#include "MessageParams.h"

#include "Der.h"
#include "Envelope.h"

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>

namespace kz::cng::params {
namespace {

using Bytes = std::vector<uint8_t>;

// Being noreturn, it can end a switch case or a non-void function with no return after it, as the
// default case of OfCms does.
[[noreturn]] void Bad(DWORD code)
{
    throw envelope::Failure{code};
}

constexpr std::size_t kAlign = alignof(void*);

// Fills the CRYPTOAPI_BLOB at offset `at`. Empty data gives a size of zero and no link, so pbData
// keeps the null that the zeroed block started with.
void Blob(Flat& f, std::size_t at, std::span<const uint8_t> data)
{
    f.Put<DWORD>(at + offsetof(CRYPTOAPI_BLOB, cbData), static_cast<DWORD>(data.size()));
    if (!data.empty()) f.Point(at + offsetof(CRYPTOAPI_BLOB, pbData), data);
}

void String(Flat& f, std::size_t field, const std::string& text)
{
    f.Point(field, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), true);
}

template <class T, class Encode>
Bytes Encoded(const T* object, Encode encode)
{
    // A null target makes the i2d routine allocate the buffer, so the bytes are copied and the
    // buffer goes back through OPENSSL_free. A null object counts as size zero and ends in the
    // same error as a failed encoding.
    unsigned char* der = nullptr;
    const int size = object != nullptr ? encode(object, &der) : 0;
    if (size <= 0) Bad(CRYPT_E_ASN1_ERROR);
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

/// The dotted identifier and the encoded parameters of an AlgorithmIdentifier.
void AlgorithmParts(const X509_ALGOR* algorithm, std::string& oid, Bytes& parameters)
{
    const Bytes whole =
        Encoded(algorithm, [](const X509_ALGOR* a, unsigned char** out) { return i2d_X509_ALGOR(a, out); });
    const auto outer = der::Whole(whole);
    if (!outer) Bad(CRYPT_E_ASN1_ERROR);
    der::Reader r(outer->content);
    const der::Tlv id = r.Next();
    oid = der::OidToText(id.content);
    // Parameters are optional in an AlgorithmIdentifier. When they are absent the vector stays
    // empty, and PutAlgorithm writes a blob of size zero.
    parameters.clear();
    if (r.More()) {
        const der::Tlv p = r.Next();
        parameters.assign(p.whole.begin(), p.whole.end());
    }
}

void PutAlgorithm(Flat& f, std::size_t at, const X509_ALGOR* algorithm)
{
    std::string oid;
    Bytes parameters;
    AlgorithmParts(algorithm, oid, parameters);
    String(f, at + offsetof(CRYPT_ALGORITHM_IDENTIFIER, pszObjId), oid);
    Blob(f, at + offsetof(CRYPT_ALGORITHM_IDENTIFIER, Parameters), parameters);
}

/// The content octets of an INTEGER, least significant byte first, as certificate information holds them.
Bytes LittleEndianSerial(const ASN1_INTEGER* serial)
{
    const Bytes whole =
        Encoded(serial, [](const ASN1_INTEGER* i, unsigned char** out) { return i2d_ASN1_INTEGER(i, out); });
    const auto tlv = der::Whole(whole);
    if (!tlv) Bad(CRYPT_E_ASN1_ERROR);
    // Serial number 128 is encoded as 02 02 00 80; its content 00 80 becomes 80 00, so the sign
    // byte is kept and ends up last.
    Bytes out(tlv->content.begin(), tlv->content.end());
    std::reverse(out.begin(), out.end());
    return out;
}

void PutAttributes(Flat& f, std::size_t at, const std::vector<X509_ATTRIBUTE*>& attributes)
{
    f.Put<DWORD>(at + offsetof(CRYPT_ATTRIBUTES, cAttr), static_cast<DWORD>(attributes.size()));
    if (attributes.empty()) return;
    // The whole array is reserved before an entry is filled, which keeps the entries adjacent;
    // strings and values appended later land behind it. `array` survives that growth because it is
    // an offset, not an address.
    const std::size_t array = f.Reserve(attributes.size() * sizeof(CRYPT_ATTRIBUTE));
    f.Link(at + offsetof(CRYPT_ATTRIBUTES, rgAttr), array);
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::size_t a = array + i * sizeof(CRYPT_ATTRIBUTE);
        char oid[128] = {};
        OBJ_obj2txt(oid, sizeof oid, X509_ATTRIBUTE_get0_object(attributes[i]), 1);
        String(f, a + offsetof(CRYPT_ATTRIBUTE, pszObjId), oid);
        const int count = X509_ATTRIBUTE_count(attributes[i]);
        f.Put<DWORD>(a + offsetof(CRYPT_ATTRIBUTE, cValue), static_cast<DWORD>(count));
        // Without values nothing is reserved and rgValue stays null.
        if (count <= 0) continue;
        const std::size_t values = f.Reserve(static_cast<std::size_t>(count) * sizeof(CRYPTOAPI_BLOB));
        f.Link(a + offsetof(CRYPT_ATTRIBUTE, rgValue), values);
        for (int j = 0; j < count; ++j) {
            const Bytes value =
                Encoded(X509_ATTRIBUTE_get0_type(attributes[i], j),
                        [](const ASN1_TYPE* t, unsigned char** out) { return i2d_ASN1_TYPE(t, out); });
            Blob(f, values + static_cast<std::size_t>(j) * sizeof(CRYPTOAPI_BLOB), value);
        }
    }
}

CMS_SignerInfo* Signer(CMS_ContentInfo* cms, DWORD index)
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (signers == nullptr) Bad(CRYPT_E_INVALID_MSG_TYPE);
    // The stack is known to exist here, so its count is not negative and the cast keeps its value.
    // With two signers, indexes 0 and 1 pass and 2 is refused.
    if (index >= static_cast<DWORD>(sk_CMS_SignerInfo_num(signers))) Bad(CRYPT_E_INVALID_INDEX);
    return sk_CMS_SignerInfo_value(signers, static_cast<int>(index));
}

// CMS names a signer either by issuer and serial number or by key identifier. For the second kind
// byIssuer is false and both vectors are left untouched, so a caller has to start with empty ones
// or look at the flag. The serial number comes out least significant byte first.
void SignerId(CMS_SignerInfo* si, Bytes& issuer, Bytes& serial, bool& byIssuer)
{
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* name = nullptr;
    ASN1_INTEGER* number = nullptr;
    CMS_SignerInfo_get0_signer_id(si, &keyId, &name, &number);
    byIssuer = name != nullptr && number != nullptr;
    if (!byIssuer) return;
    issuer = Encoded(name, [](const X509_NAME* n, unsigned char** out) { return i2d_X509_NAME(n, out); });
    serial = LittleEndianSerial(number);
}

Flat SignerInfo(CMS_SignerInfo* si)
{
    Flat f(sizeof(CMSG_SIGNER_INFO));
    Bytes issuer, serial;
    bool byIssuer = false;
    SignerId(si, issuer, serial, byIssuer);
    // CMS ties the version to the way the signer is named: 1 for issuer and serial number, 3 for a
    // key identifier. In the second case the next two blobs are empty.
    f.Put<DWORD>(offsetof(CMSG_SIGNER_INFO, dwVersion), byIssuer ? 1 : 3);
    Blob(f, offsetof(CMSG_SIGNER_INFO, Issuer), issuer);
    Blob(f, offsetof(CMSG_SIGNER_INFO, SerialNumber), serial);
    X509_ALGOR* digest = nullptr;
    X509_ALGOR* signature = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digest, &signature);
    PutAlgorithm(f, offsetof(CMSG_SIGNER_INFO, HashAlgorithm), digest);
    PutAlgorithm(f, offsetof(CMSG_SIGNER_INFO, HashEncryptionAlgorithm), signature);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    Blob(f, offsetof(CMSG_SIGNER_INFO, EncryptedHash),
         std::span(ASN1_STRING_get0_data(value), static_cast<std::size_t>(ASN1_STRING_length(value))));
    std::vector<X509_ATTRIBUTE*> signedAttributes, unsignedAttributes;
    // The count is -1 when the signer has no such attributes, and the loop then does not run. The
    // collected pointers still belong to `si`.
    for (int i = 0; i < CMS_signed_get_attr_count(si); ++i)
        signedAttributes.push_back(CMS_signed_get_attr(si, i));
    for (int i = 0; i < CMS_unsigned_get_attr_count(si); ++i)
        unsignedAttributes.push_back(CMS_unsigned_get_attr(si, i));
    PutAttributes(f, offsetof(CMSG_SIGNER_INFO, AuthAttrs), signedAttributes);
    PutAttributes(f, offsetof(CMSG_SIGNER_INFO, UnauthAttrs), unsignedAttributes);
    return f;
}

Bytes Dword(DWORD value)
{
    Bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

} // namespace

std::size_t Flat::Reserve(std::size_t size)
{
    // Rounds the end of the block up to a multiple of kAlign. With 8-byte pointers and 13 bytes in
    // use, (13 + 7) / 8 * 8 gives 16; resize zeroes the gap as well as the reserved bytes.
    const std::size_t at = (bytes_.size() + kAlign - 1) / kAlign * kAlign;
    bytes_.resize(at + size);
    return at;
}

std::size_t Flat::Point(std::size_t field, std::span<const uint8_t> data, bool terminate)
{
    // Reserving may move the vector, so `data` must not refer to this block's own bytes. The
    // terminator needs no write, as Reserve leaves it zero.
    const std::size_t at = Reserve(data.size() + (terminate ? 1 : 0));
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    Link(field, at);
    return at;
}

void Flat::CopyTo(uint8_t* out) const
{
    // Pointer fields are copied as zeros and then overwritten. With a link from field 8 to offset
    // 32 and an output at 0x1000, the bytes at 0x1008 receive the address 0x1020. Copying with
    // memcpy means that `out` need not be aligned for a pointer.
    std::memcpy(out, bytes_.data(), bytes_.size());
    for (const auto& [field, target] : pointers_) {
        uint8_t* address = out + target;
        std::memcpy(out + field, &address, sizeof address);
    }
}

Flat Raw(std::span<const uint8_t> bytes)
{
    Flat f(bytes.size());
    f.Write(0, bytes);
    return f;
}

Flat Text(const std::string& text)
{
    // The constructor zeroes the record, so the one byte beyond the text is already the
    // terminator.
    Flat f(text.size() + 1);
    f.Write(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return f;
}

Flat Algorithm(const std::string& oid, std::span<const uint8_t> parameters)
{
    Flat f(sizeof(CRYPT_ALGORITHM_IDENTIFIER));
    String(f, offsetof(CRYPT_ALGORITHM_IDENTIFIER, pszObjId), oid);
    Blob(f, offsetof(CRYPT_ALGORITHM_IDENTIFIER, Parameters), parameters);
    return f;
}

Flat IssuerSerial(std::span<const uint8_t> issuer, std::span<const uint8_t> serial)
{
    Flat f(sizeof(CERT_INFO));
    Bytes littleEndian(serial.begin(), serial.end());
    std::reverse(littleEndian.begin(), littleEndian.end());
    Blob(f, offsetof(CERT_INFO, Issuer), issuer);
    Blob(f, offsetof(CERT_INFO, SerialNumber), littleEndian);
    return f;
}

std::vector<uint8_t> InnerContent(CMS_ContentInfo* cms)
{
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    // A detached signature has no content here; that gives an empty result and no error.
    if (content == nullptr || *content == nullptr) return {};
    return Bytes((*content)->data, (*content)->data + (*content)->length);
}

Flat OfCms(CMS_ContentInfo* cms, DWORD param, DWORD index)
{
    const bool isSigned = OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed;
    switch (param) {
    case CMSG_CONTENT_PARAM:
        return Raw(InnerContent(cms));
    case CMSG_INNER_CONTENT_TYPE_PARAM: {
        const ASN1_OBJECT* type = CMS_get0_eContentType(cms);
        if (type == nullptr) Bad(CRYPT_E_INVALID_MSG_TYPE);
        char text[128] = {};
        OBJ_obj2txt(text, sizeof text, type, 1);
        return Text(text);
    }
    case CMSG_SIGNER_COUNT_PARAM: {
        STACK_OF(CMS_SignerInfo)* signers = isSigned ? CMS_get0_SignerInfos(cms) : nullptr;
        if (signers == nullptr) Bad(CRYPT_E_INVALID_MSG_TYPE);
        return Raw(Dword(static_cast<DWORD>(sk_CMS_SignerInfo_num(signers))));
    }
    case CMSG_SIGNER_INFO_PARAM:
        if (!isSigned) Bad(CRYPT_E_INVALID_MSG_TYPE);
        return SignerInfo(Signer(cms, index));
    case CMSG_SIGNER_CERT_INFO_PARAM: {
        if (!isSigned) Bad(CRYPT_E_INVALID_MSG_TYPE);
        Bytes issuer, serial;
        bool byIssuer = false;
        SignerId(Signer(cms, index), issuer, serial, byIssuer);
        if (!byIssuer) Bad(CRYPT_E_INVALID_INDEX);
        // SignerId has already reversed the serial number and IssuerSerial reverses whatever it is
        // given, so the bytes are turned back first.
        std::reverse(serial.begin(), serial.end());
        return IssuerSerial(issuer, serial);
    }
    case CMSG_CERT_COUNT_PARAM:
    case CMSG_CERT_PARAM: {
        if (!isSigned) Bad(CRYPT_E_INVALID_MSG_TYPE);
        // The get1 call returns a stack that must be freed here, with a reference on each
        // certificate, or null when the message has none.
        STACK_OF(X509)* certs = CMS_get1_certs(cms);
        const int count = certs != nullptr ? sk_X509_num(certs) : 0;
        Bytes value;
        if (param == CMSG_CERT_COUNT_PARAM)
            value = Dword(static_cast<DWORD>(count));
        else if (index < static_cast<DWORD>(count))
            value = Encoded(sk_X509_value(certs, static_cast<int>(index)),
                            [](const X509* x, unsigned char** out) { return i2d_X509(x, out); });
        sk_X509_pop_free(certs, X509_free);
        // An index past the last certificate has left `value` empty. It is refused only after the
        // stack has been released, because Bad throws.
        if (param == CMSG_CERT_PARAM && value.empty()) Bad(CRYPT_E_INVALID_INDEX);
        return Raw(value);
    }
    default:
        Bad(CRYPT_E_INVALID_MSG_TYPE);
    }
}

} // namespace kz::cng::params
