// Encoding of structures as the system's object encoder does it. The one structure offered is the RSA
// private key: a PRIVATEKEYBLOB in, the PKCS #1 RSAPrivateKey in DER out.

#include "Boundary.h"
#include "KeyMaterial.h"
#include "LastError.h"
#include "WinCrypt.h"

#include <cstring>

namespace kz::cng {
namespace {

bool IsNumberedType(LPCSTR type, uintptr_t number)
{
    return reinterpret_cast<uintptr_t>(type) == number;
}

BOOL ReturnEncoding(const SecureBytes& der, void* pvEncoded, DWORD* pcbEncoded)
{
    const auto size = static_cast<DWORD>(der.size());
    if (pvEncoded == nullptr) {
        *pcbEncoded = size;
        return 1;
    }
    if (*pcbEncoded < size) {
        *pcbEncoded = size;
        return Fail(ERROR_MORE_DATA);
    }
    std::memcpy(pvEncoded, der.data(), der.size());
    *pcbEncoded = size;
    return 1;
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptEncodeObjectEx(DWORD dwCertEncodingType, LPCSTR lpszStructType, const void* pvStructInfo,
                                   DWORD dwFlags, CRYPT_ENCODE_PARA* pEncodePara, void* pvEncoded,
                                   DWORD* pcbEncoded)
{
    if (pcbEncoded == nullptr || pvStructInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if ((dwCertEncodingType & X509_ASN_ENCODING) == 0 || dwFlags != 0 || pEncodePara != nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!IsNumberedType(lpszStructType, PKCS_RSA_PRIVATE_KEY)) return Fail(CRYPT_E_BAD_ENCODE);
    try {
        // The blob's length follows from its own header; the encoder trusts the caller for it.
        SecureBytes der;
        if (!EncodeCapiRsaPrivateKey(static_cast<const uint8_t*>(pvStructInfo), der))
            return Fail(CRYPT_E_BAD_ENCODE);
        return ReturnEncoding(der, pvEncoded, pcbEncoded);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return Fail(CRYPT_E_ASN1_INTERNAL);
    }
}

} // extern "C"

} // namespace kz::cng
