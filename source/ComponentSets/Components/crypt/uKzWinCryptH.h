#pragma once
// Declarations of the system's CryptoAPI header and the functions that stand for its macros.
#include "uKzNCryptH.h"

namespace kz {

using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using ALG_ID = std::uint32_t;
using HCRYPTPROV = NativeUInt;
using HCRYPTKEY = NativeUInt;
using HCRYPTHASH = NativeUInt;

struct TCRYPTOAPI_BLOB
{
    DWORD cbData;
    Byte* pbData;
};
using PCRYPTOAPI_BLOB = TCRYPTOAPI_BLOB*;

struct TCRYPT_BIT_BLOB
{
    DWORD cbData;
    Byte* pbData;
    DWORD cUnusedBits;
};
using PCRYPT_BIT_BLOB = TCRYPT_BIT_BLOB*;

/// Allocation hooks of the encoding functions; the suite always passes none.
struct TCRYPT_ENCODE_PARA
{
    DWORD cbSize;
    void* pfnAlloc;
    void* pfnFree;
};
using PCRYPT_ENCODE_PARA = TCRYPT_ENCODE_PARA*;

static_assert(sizeof(TCRYPTOAPI_BLOB) == 2 * sizeof(void*));
static_assert(sizeof(TCRYPT_BIT_BLOB) == (sizeof(void*) == 4 ? 12 : 24));

constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;
/// Structure types of the encoding functions are small numbers passed in place of a name.
constexpr NativeUInt PKCS_RSA_PRIVATE_KEY = 43;

KZ_EXPORT DWORD GET_ALG_CLASS(DWORD x);
KZ_EXPORT DWORD GET_ALG_TYPE(DWORD x);
KZ_EXPORT DWORD GET_ALG_SID(DWORD x);
/// Only the low byte counts.
KZ_EXPORT bool IS_CERT_RDN_CHAR_STRING(DWORD x);
KZ_EXPORT DWORD GET_CERT_ENCODING_TYPE(DWORD x);
KZ_EXPORT DWORD GET_CMSG_ENCODING_TYPE(DWORD x);
KZ_EXPORT DWORD GET_CERT_UNICODE_RDN_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_UNICODE_ATTR_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_UNICODE_VALUE_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_ALT_NAME_ENTRY_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CERT_ALT_NAME_VALUE_ERR_INDEX(DWORD x);
KZ_EXPORT DWORD GET_CRL_DIST_POINT_ERR_INDEX(DWORD x);
KZ_EXPORT bool IS_CRL_DIST_POINT_ERR_CRL_ISSUER(DWORD x);
KZ_EXPORT DWORD GET_CROSS_CERT_DIST_POINT_ERR_INDEX(DWORD x);
KZ_EXPORT bool IS_CERT_EXCLUDED_SUBTREE(DWORD x);
KZ_EXPORT bool IS_CERT_HASH_PROP_ID(DWORD x);
KZ_EXPORT bool IS_PUBKEY_HASH_PROP_ID(DWORD x);
KZ_EXPORT bool IS_CHAIN_HASH_PROP_ID(DWORD x);

} // namespace kz
