// Object decoding of the certificate functions: the RSA public key structure (RSAPublicKey in DER) into a
// PUBLICKEYBLOB.

#include "CspObjects.h"
#include "LibraryContext.h"

#include <openssl/decoder.h>
#include <openssl/evp.h>

namespace kz::capi {
namespace {

// Turns a DER-encoded RSA public key into the blob layout that CryptImportKey reads. The exported
// function hands its arguments to DecodeObject, which checks them and the requested structure
// before any parsing. DecodeRsaPublicKey then lets OpenSSL parse the bytes, and CopyOut delivers
// the finished blob.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr ULONG_PTR kLargestStructNumber = 0xFFFF;

Bytes DecodeRsaPublicKey(const BYTE* pbEncoded, DWORD cbEncoded)
{
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder =
        OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY,
                                      cng::LibraryContext::Instance().OpenSsl(), nullptr);
    if (decoder == nullptr) Fail(NTE_NO_MEMORY);
    const unsigned char* data = pbEncoded;
    std::size_t left = cbEncoded;
    const bool ok = OSSL_DECODER_from_data(decoder, &data, &left) == 1 && key != nullptr;
    OSSL_DECODER_CTX_free(decoder);
    // The decoder lowers left as it consumes input, so a key followed by even one stray byte is
    // refused. EVP_PKEY_free accepts null, which covers the case where nothing was decoded.
    if (!ok || left != 0) {
        EVP_PKEY_free(key);
        Fail(CRYPT_E_ASN1_BADTAG);
    }
    const RsaKey rsa(key, false);
    // RSAPublicKey holds just the modulus and exponent, with nothing about usage, so the blob is
    // labelled for key exchange.
    return RsaToBlob(rsa, PUBLICKEYBLOB, CALG_RSA_KEYX);
}

void DecodeObject(DWORD dwCertEncodingType, LPCSTR lpszStructType, const BYTE* pbEncoded, DWORD cbEncoded,
                  DWORD dwFlags, void* pvStructInfo, DWORD* pcbStructInfo)
{
    if (pcbStructInfo == nullptr || (pbEncoded == nullptr && cbEncoded != 0)) Fail(ERROR_INVALID_PARAMETER);
    // Memory that the decoder allocates is not offered: callers size their own buffer.
    if ((dwFlags & CRYPT_DECODE_ALLOC_FLAG) != 0) Fail(ERROR_INVALID_PARAMETER);
    const ULONG_PTR structType = reinterpret_cast<ULONG_PTR>(lpszStructType);
    // A structure is named by a small number or by a pointer to text; values above 0xFFFF are
    // taken as pointers and refused without being read.
    if ((dwCertEncodingType & X509_ASN_ENCODING) == 0 || structType > kLargestStructNumber ||
        structType != RSA_CSP_PUBLICKEYBLOB) {
        Fail(ERROR_FILE_NOT_FOUND); // no decoder for that structure
    }
    Bytes blob = DecodeRsaPublicKey(pbEncoded, cbEncoded);
    CopyOut(blob.data(), static_cast<DWORD>(blob.size()), static_cast<BYTE*>(pvStructInfo), pcbStructInfo);
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptDecodeObjectEx(DWORD dwCertEncodingType, LPCSTR lpszStructType, const BYTE* pbEncoded,
                                   DWORD cbEncoded, DWORD dwFlags, CRYPT_DECODE_PARA* pDecodePara,
                                   void* pvStructInfo, DWORD* pcbStructInfo)
{
    return Api([&] {
        DecodeObject(dwCertEncodingType, lpszStructType, pbEncoded, cbEncoded, dwFlags, pvStructInfo,
                     pcbStructInfo);
    });
}

} // extern "C"

} // namespace kz::capi
