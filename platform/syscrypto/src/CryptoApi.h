/*
 * Declares the C interface through which callers reach providers, keys, hashes, signatures and
 * decoding. A provider handle from CryptAcquireContextW is the starting point: with it callers
 * make or import keys and create hashes, and the handles they get back go to the calls that
 * encrypt, hash, sign and verify. Providers, keys and hashes each have their own release function.
 * The constants select parameters or combine as flags, and their meaning depends on the argument
 * they are passed in. Size checks pin down the records that cross the interface.
 */
#pragma once
// The CryptoAPI provider functions this library exports, with the system's names, signatures, record
// layouts and error codes. Failures return FALSE and leave the code in the thread's last error, which the
// run-time layer keeps for every library of the process. Private to the library and its tests.

#include "BCrypt.h"

#include <cstdint>

namespace kz::capi {

using BOOL = int32_t;
using BYTE = uint8_t;
using DWORD = uint32_t;
using ALG_ID = uint32_t;
using ULONG_PTR = uintptr_t;
using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPCSTR = const char*;

// BOOL is a 32-bit integer, not the C++ bool, so these keep the width that callers of the C
// interface expect.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr DWORD Code(uint32_t code)
{
    return code;
}

// Error codes.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// The NTE codes have the top bit set, so they turn negative in a signed 32-bit variable; keep them
// in a DWORD when comparing.
constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_LEN = 0x80090004;
constexpr DWORD NTE_BAD_DATA = 0x80090005;
constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
constexpr DWORD NTE_BAD_VER = 0x80090007;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_NO_KEY = 0x8009000D;
constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
constexpr DWORD NTE_EXISTS = 0x8009000F;
constexpr DWORD NTE_PERM = 0x80090010;
constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr DWORD NTE_KEYSET_ENTRY_BAD = 0x8009001A;
constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001B;
constexpr DWORD NTE_BAD_KEYSET_PARAM = 0x8009001F;
constexpr DWORD NTE_FAIL = 0x80090020;
constexpr DWORD CRYPT_E_BAD_ENCODE = 0x80092002;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;

// Provider types.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;

// CryptAcquireContext flags.
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
// This and the flags below are single bits that can be combined. CRYPT_VERIFYCONTEXT above covers
// four bits, so test it against its full mask.
constexpr DWORD CRYPT_NEWKEYSET = 0x8;
constexpr DWORD CRYPT_DELETEKEYSET = 0x10;
constexpr DWORD CRYPT_MACHINE_KEYSET = 0x20;
constexpr DWORD CRYPT_SILENT = 0x40;
constexpr DWORD CRYPT_DEFAULT_CONTAINER_OPTIONAL = 0x80;

// CryptGetDefaultProvider flags.
constexpr DWORD CRYPT_MACHINE_DEFAULT = 1;
constexpr DWORD CRYPT_USER_DEFAULT = 2;

// Provider parameters.
constexpr DWORD PP_ENUMALGS = 1;
constexpr DWORD PP_ENUMCONTAINERS = 2;
constexpr DWORD PP_IMPTYPE = 3;
constexpr DWORD PP_NAME = 4;
constexpr DWORD PP_VERSION = 5;
constexpr DWORD PP_CONTAINER = 6;
constexpr DWORD PP_PROVTYPE = 16;
constexpr DWORD PP_ENUMALGS_EX = 22;
constexpr DWORD PP_UNIQUE_CONTAINER = 36;
// These two go in dwFlags with the enumerating parameters, to start a walk or to continue it.
constexpr DWORD CRYPT_FIRST = 1;
constexpr DWORD CRYPT_NEXT = 2;
// A value reported for PP_IMPTYPE, not a parameter number.
constexpr DWORD CRYPT_IMPL_SOFTWARE = 2;

// Algorithm identifiers.
constexpr ALG_ID CALG_MD2 = 0x8001;
// An identifier packs a class in bits 13 to 15, a type in bits 9 to 12 and a number in the low 9
// bits. CALG_AES_256, 0x6610, is class 3 (data encryption), type 3 (block cipher), number 0x10;
// CALG_RC4, 0x6801, differs in type 4 (stream cipher).
constexpr ALG_ID CALG_MD4 = 0x8002;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_HMAC = 0x8009;
constexpr ALG_ID CALG_SHA_256 = 0x800C;
constexpr ALG_ID CALG_SHA_384 = 0x800D;
constexpr ALG_ID CALG_SHA_512 = 0x800E;
constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
// Same RSA type bits as CALG_RSA_SIGN, but class 5 (key exchange) in place of class 1 (signature).
constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
constexpr ALG_ID CALG_DES = 0x6601;
constexpr ALG_ID CALG_RC2 = 0x6602;
constexpr ALG_ID CALG_3DES = 0x6603;
constexpr ALG_ID CALG_3DES_112 = 0x6609;
constexpr ALG_ID CALG_AES_128 = 0x660E;
constexpr ALG_ID CALG_AES_192 = 0x660F;
constexpr ALG_ID CALG_AES_256 = 0x6610;
constexpr ALG_ID CALG_AES = 0x6611;
constexpr ALG_ID CALG_RC4 = 0x6801;
// The AT_ values are key specs, not algorithms, though they share the type. They name one of a
// container's two key pairs and are stored with it on disk, so they must not change.
constexpr ALG_ID AT_KEYEXCHANGE = 1;
constexpr ALG_ID AT_SIGNATURE = 2;

// Key flags.
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_USER_PROTECTED = 0x2;
constexpr DWORD CRYPT_CREATE_SALT = 0x4;
constexpr DWORD CRYPT_UPDATE_KEY = 0x8;
constexpr DWORD CRYPT_NO_SALT = 0x10;
constexpr DWORD CRYPT_OAEP = 0x40;
constexpr DWORD CRYPT_IPSEC_HMAC_KEY = 0x100;
constexpr DWORD CRYPT_ARCHIVABLE = 0x4000;
// The flags in this group all fit in the low 16 bits. By CryptoAPI convention the upper half of
// CryptGenKey's dwFlags carries the key length in bits: 0x08000001 asks for an exportable key of
// 2048 bits.
constexpr DWORD CRYPT_FORCE_KEY_PROTECTION_HIGH = 0x8000;
constexpr DWORD CRYPT_DECRYPT_RSA_NO_PADDING_CHECK = 0x20;

// Key blobs.
constexpr BYTE SIMPLEBLOB = 0x1;
constexpr BYTE PUBLICKEYBLOB = 0x6;
// Containers on disk keep their key pairs in this form.
constexpr BYTE PRIVATEKEYBLOB = 0x7;
constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
constexpr BYTE CUR_BLOB_VERSION = 2;

// Key parameters.
constexpr DWORD KP_IV = 1;
constexpr DWORD KP_SALT = 2;
constexpr DWORD KP_PADDING = 3;
constexpr DWORD KP_MODE = 4;
constexpr DWORD KP_MODE_BITS = 5;
constexpr DWORD KP_PERMISSIONS = 6;
constexpr DWORD KP_ALGID = 7;
constexpr DWORD KP_BLOCKLEN = 8;
constexpr DWORD KP_KEYLEN = 9;
constexpr DWORD KP_EFFECTIVE_KEYLEN = 19;
constexpr DWORD PKCS5_PADDING = 1;
// The CRYPT_MODE values are settings for KP_MODE, numbered in sequence, so they are compared and
// not combined as bits.
constexpr DWORD CRYPT_MODE_CBC = 1;
constexpr DWORD CRYPT_MODE_ECB = 2;
constexpr DWORD CRYPT_MODE_OFB = 3;
constexpr DWORD CRYPT_MODE_CFB = 4;
constexpr DWORD CRYPT_MODE_CTS = 5;

// Key permissions.
constexpr DWORD CRYPT_ENCRYPT = 0x1;
// Permissions are separate bits, read and set as one mask through KP_PERMISSIONS.
constexpr DWORD CRYPT_DECRYPT = 0x2;
constexpr DWORD CRYPT_EXPORT = 0x4;
constexpr DWORD CRYPT_READ = 0x8;
constexpr DWORD CRYPT_WRITE = 0x10;
constexpr DWORD CRYPT_MAC = 0x20;
constexpr DWORD CRYPT_EXPORT_KEY = 0x40;
constexpr DWORD CRYPT_IMPORT_KEY = 0x80;
constexpr DWORD CRYPT_ARCHIVE = 0x100;

// Hash parameters and flags.
constexpr DWORD HP_ALGID = 1;
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HASHSIZE = 4;
constexpr DWORD HP_HMAC_INFO = 5;
constexpr DWORD CRYPT_NOHASHOID = 0x1;
// Shares its value with CRYPT_NOHASHOID without a clash: this one belongs to CryptHashSessionKey,
// the other to the signing and verifying calls.
constexpr DWORD CRYPT_LITTLE_ENDIAN = 0x1;

// Object decoding.
constexpr DWORD X509_ASN_ENCODING = 0x1;
// Certificate encodings use the low half of the word and message encodings the high half, so both
// fit in one argument as 0x10001.
constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;
// A number passed where CryptDecodeObjectEx takes a string pointer, hence the pointer-sized type.
// Check for such small values before reading the argument as text.
constexpr ULONG_PTR RSA_CSP_PUBLICKEYBLOB = 19;
constexpr DWORD CRYPT_DECODE_NOCOPY_FLAG = 0x1;
// With this flag pvStructInfo is the address of a pointer that receives the allocated result, not
// a buffer to fill.
constexpr DWORD CRYPT_DECODE_ALLOC_FLAG = 0x8000;

// Starts every key blob. The fields take 1 + 1 + 2 + 4 = 8 bytes with no padding, so the header
// can be copied straight from the bytes, as the container reader does.
struct BLOBHEADER
{
    BYTE bType;
    BYTE bVersion;
    uint16_t reserved;
    ALG_ID aiKeyAlg;
};
// Follows the header in RSA blobs, so the modulus begins at offset 8 + 12 = 20. A bitlen of 2048
// means a modulus of 256 bytes, stored little-endian.
struct RSAPUBKEY
{
    DWORD magic;
    DWORD bitlen;
    DWORD pubexp;
};
// The text appears in the blob because the number is stored low byte first: 52 53 41 31 reads
// "RSA1".
constexpr DWORD kRsaPublicMagic = 0x31415352;  // "RSA1"
constexpr DWORD kRsaPrivateMagic = 0x32415352; // "RSA2"

// Passed by pointer with HP_HMAC_INFO. The two strings are the inner and outer pads, each with its
// length in bytes.
struct HMAC_INFO
{
    ALG_ID HashAlgid;
    BYTE* pbInnerString;
    DWORD cbInnerString;
    BYTE* pbOuterString;
    DWORD cbOuterString;
};

struct PROV_ENUMALGS
{
    ALG_ID aiAlgid;
    DWORD dwBitLen;
    DWORD dwNameLen;
    char szName[20];
};
struct PROV_ENUMALGS_EX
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

// The allocator pair used with CRYPT_DECODE_ALLOC_FLAG; cbSize holds the size of this structure.
struct CRYPT_DECODE_PARA
{
    DWORD cbSize;
    void* pfnAlloc;
    void* pfnFree;
};

static_assert(sizeof(BLOBHEADER) == 8);
static_assert(sizeof(RSAPUBKEY) == 12);
static_assert(sizeof(PROV_ENUMALGS) == 32);
// Six numbers, a 20-byte name, a length and a 40-byte name: 24 + 20 + 4 + 40 = 88. Adding or
// reordering fields breaks callers built against the system's layout.
static_assert(sizeof(PROV_ENUMALGS_EX) == 88);
// With 8-byte pointers, 4 bytes of padding follow HashAlgid and each length, giving 8 + 8 + 8 + 8
// + 8 = 40.
static_assert(sizeof(HMAC_INFO) == (sizeof(void*) == 4 ? 20 : 40));

extern "C" {

KZ_EXPORT BOOL KZ_WINAPI CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                                              DWORD dwProvType, DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
// By CryptoAPI convention pdwDataLen holds the buffer size on entry and the data size on return. A
// null pbData asks for the size alone, and a buffer that is too small gives ERROR_MORE_DATA.
KZ_EXPORT BOOL KZ_WINAPI CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                                           DWORD dwFlags);
// Callers count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. The name length is in bytes,
// terminator included: a name of 3 characters needs 8.
KZ_EXPORT BOOL KZ_WINAPI CryptEnumProviderTypesW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags,
                                                 DWORD* pdwProvType, LPWSTR szTypeName, DWORD* pcbTypeName);
KZ_EXPORT BOOL KZ_WINAPI CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags,
                                             DWORD* pdwProvType, LPWSTR szProvName, DWORD* pcbProvName);
KZ_EXPORT BOOL KZ_WINAPI CryptGetDefaultProviderW(DWORD dwProvType, DWORD* pdwReserved, DWORD dwFlags,
                                                  LPWSTR pszProvName, DWORD* pcbProvName);
KZ_EXPORT BOOL KZ_WINAPI CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer);

KZ_EXPORT BOOL KZ_WINAPI CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey);
KZ_EXPORT BOOL KZ_WINAPI CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags,
                                        HCRYPTKEY* phKey);
KZ_EXPORT BOOL KZ_WINAPI CryptDestroyKey(HCRYPTKEY hKey);
// The handle returned is the caller's to release with CryptDestroyKey, even though the key pair
// stays in its container.
KZ_EXPORT BOOL KZ_WINAPI CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey);
KZ_EXPORT BOOL KZ_WINAPI CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen,
                                        HCRYPTKEY hPubKey, DWORD dwFlags, HCRYPTKEY* phKey);
KZ_EXPORT BOOL KZ_WINAPI CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                                        BYTE* pbData, DWORD* pdwDataLen);
KZ_EXPORT BOOL KZ_WINAPI CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                                          DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);
// Works in place: pdwDataLen is the length of the text and dwBufLen the room in the buffer, which
// must also hold the padding. With PKCS #5 padding, 16 bytes under AES grow to 32 when Final is
// set.
KZ_EXPORT BOOL KZ_WINAPI CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags,
                                      BYTE* pbData, DWORD* pdwDataLen, DWORD dwBufLen);
KZ_EXPORT BOOL KZ_WINAPI CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags,
                                      BYTE* pbData, DWORD* pdwDataLen);

// hKey is for keyed hashes such as CALG_HMAC and is 0 for plain ones.
KZ_EXPORT BOOL KZ_WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                                         HCRYPTHASH* phHash);
KZ_EXPORT BOOL KZ_WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CryptHashSessionKey(HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                                           DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData,
                                           DWORD dwFlags);
KZ_EXPORT BOOL KZ_WINAPI CryptDuplicateHash(HCRYPTHASH hHash, DWORD* pdwReserved, DWORD dwFlags,
                                            HCRYPTHASH* phHash);
KZ_EXPORT BOOL KZ_WINAPI CryptDestroyHash(HCRYPTHASH hHash);
// The signing key is chosen by spec from the hash's provider, while CryptVerifySignatureW takes a
// public key handle. CryptoAPI signatures are little-endian, the reverse of the byte order other
// RSA libraries use.
KZ_EXPORT BOOL KZ_WINAPI CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, LPCWSTR szDescription,
                                        DWORD dwFlags, BYTE* pbSignature, DWORD* pdwSigLen);
KZ_EXPORT BOOL KZ_WINAPI CryptVerifySignatureW(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
                                               HCRYPTKEY hPubKey, LPCWSTR szDescription, DWORD dwFlags);

KZ_EXPORT BOOL KZ_WINAPI CryptDecodeObjectEx(DWORD dwCertEncodingType, LPCSTR lpszStructType,
                                             const BYTE* pbEncoded, DWORD cbEncoded, DWORD dwFlags,
                                             CRYPT_DECODE_PARA* pDecodePara, void* pvStructInfo,
                                             DWORD* pcbStructInfo);

} // extern "C"

} // namespace kz::capi
