#pragma once
// Declarations of the system's CryptoAPI header and the functions that stand for its macros.
#include "uKzNCryptH.h"

#include <memory>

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

// ---- provider contexts, keys and hashes

/// A buffer that a wrapper allocates for its caller, freed with its owner.
using TKzCryptBuffer = std::unique_ptr<Byte[]>;

/// Allocation hooks of the decoding function; the suite always passes none.
struct TCRYPT_DECODE_PARA
{
    DWORD cbSize;
    void* pfnAlloc;
    void* pfnFree;
};
using PCRYPT_DECODE_PARA = TCRYPT_DECODE_PARA*;

/// The HMAC parameters of a hash: empty pad strings select the standard pads.
struct THMAC_INFO
{
    ALG_ID HashAlgid;
    Byte* pbInnerString;
    DWORD cbInnerString;
    Byte* pbOuterString;
    DWORD cbOuterString;
};
static_assert(sizeof(THMAC_INFO) == (sizeof(void*) == 4 ? 20 : 40));

/// The extended algorithm record of the provider enumeration.
struct TPROV_ENUMALGS_EX
{
    ALG_ID aiAlgid;
    DWORD dwDefaultLen;
    DWORD dwMinLen;
    DWORD dwMaxLen;
    DWORD dwProtocols;
    DWORD dwNameLen;
    char szName[20];
    DWORD dwLongNameLen;
    char szLongName[40];
};
static_assert(sizeof(TPROV_ENUMALGS_EX) == 88);

constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr DWORD CRYPT_NEWKEYSET = 0x8;
constexpr DWORD CRYPT_DELETEKEYSET = 0x10;
constexpr DWORD CRYPT_MACHINE_KEYSET = 0x20;
constexpr DWORD CRYPT_SILENT = 0x40;
constexpr DWORD CRYPT_MACHINE_DEFAULT = 1;
constexpr DWORD CRYPT_USER_DEFAULT = 2;
constexpr DWORD PP_ENUMCONTAINERS = 2;
constexpr DWORD PP_NAME = 4;
constexpr DWORD PP_CONTAINER = 6;
constexpr DWORD PP_ENUMALGS_EX = 22;
constexpr DWORD CRYPT_FIRST = 1;
constexpr DWORD CRYPT_NEXT = 2;
constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD AT_SIGNATURE = 2;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_HMAC = 0x8009;
constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_USER_PROTECTED = 0x2;
constexpr DWORD CRYPT_CREATE_SALT = 0x4;
constexpr DWORD CRYPT_NO_SALT = 0x10;
constexpr DWORD CRYPT_OAEP = 0x40;
constexpr DWORD CRYPT_DECRYPT_RSA_NO_PADDING_CHECK = 0x20;
constexpr DWORD CRYPT_IPSEC_HMAC_KEY = 0x100;
constexpr DWORD CRYPT_ARCHIVABLE = 0x4000;
constexpr DWORD CRYPT_FORCE_KEY_PROTECTION_HIGH = 0x8000;
constexpr DWORD CRYPT_NOHASHOID = 0x1;
constexpr DWORD SIMPLEBLOB = 0x1;
constexpr DWORD PUBLICKEYBLOB = 0x6;
constexpr DWORD PRIVATEKEYBLOB = 0x7;
constexpr DWORD PLAINTEXTKEYBLOB = 0x8;
constexpr DWORD KP_IV = 1;
constexpr DWORD KP_MODE = 4;
constexpr DWORD KP_PERMISSIONS = 6;
constexpr DWORD KP_ALGID = 7;
constexpr DWORD KP_BLOCKLEN = 8;
constexpr DWORD KP_KEYLEN = 9;
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HMAC_INFO = 5;
/// Structure types of the encoding functions are small numbers passed in place of a name.
constexpr NativeUInt RSA_CSP_PUBLICKEYBLOB = 19;

constexpr LongWord NTE_BAD_KEY = 0x80090003;
constexpr LongWord NTE_BAD_DATA = 0x80090005;
constexpr LongWord NTE_BAD_ALGID = 0x80090008;
constexpr LongWord NTE_BAD_FLAGS = 0x80090009;
constexpr LongWord NTE_BAD_KEY_STATE = 0x8009000B;
constexpr LongWord NTE_BAD_KEYSET = 0x80090016;

} // namespace kz
