// The object-identifier table: hash, encryption, public-key and signature algorithms, name attributes,
// extensions and attributes, and enhanced key usages, found by identifier, name or algorithm.

#include "LastError.h"
#include "WinEncode.h"

#include <kz/rtl/Rtl.h>

#include <cstring>
#include <iterator>
#include <string_view>

namespace kz::cng {
namespace {

// Answers each lookup by walking one constant array from its first row to its last and comparing
// the single field, or pair of fields, that the key type selects. The first hit wins, so the order
// of the rows decides the result wherever several rows share a name or algorithm number.
// CryptFindOIDInfo does the walk and Matches the comparison, while CertAlgIdToOID is a thin layer
// over the same walk. Results point into the array itself, so callers neither free nor change
// them.
constexpr ALG_ID CALG_OID_INFO_PARAMETERS = 0xFFFFFFFE, CALG_OID_INFO_CNG_ONLY = 0xFFFFFFFF;
// RSA has two numbers in this table: 0x2400 here and 0xA400 in the public-key rows. Signature rows
// store just this one, and Matches accepts the other for it.
constexpr ALG_ID CALG_RSA_SIGN = 0x2400, CALG_DSS_SIGN = 0x2200;

// The public-key algorithm that a signature entry pairs with its hash (the first DWORD of ExtraInfo).
DWORD kRsaSign[] = {CALG_RSA_SIGN};
// These arrays have static storage because the table keeps bare pointers to them. They are not
// const since the blob's data pointer is a mutable one.
DWORD kDssSign[] = {CALG_DSS_SIGN};
DWORD kEccSign[] = {CALG_OID_INFO_CNG_ONLY};

// Taking the array by reference keeps its size, so sizeof gives the 4 bytes of one DWORD and not
// the size of a pointer. The blob borrows the array and copies nothing.
CRYPT_DATA_BLOB Extra(DWORD (&value)[1])
{
    return {sizeof value, reinterpret_cast<uint8_t*>(value)};
}

// Starts from a zeroed structure, so a row that names no algorithm has Algid 0, an empty ExtraInfo
// and null CNG names. Matches relies on those nulls and on the zero length.
CRYPT_OID_INFO Entry(LPCSTR oid, LPCWSTR name, DWORD group, ALG_ID algid = 0, CRYPT_DATA_BLOB extra = {},
                     LPCWSTR cng = nullptr, LPCWSTR cngExtra = nullptr)
{
    CRYPT_OID_INFO info{};
    info.cbSize = sizeof info;
    info.pszOID = oid;
    info.pwszName = name;
    info.dwGroupId = group;
    info.Algid = algid;
    info.ExtraInfo = extra;
    info.pwszCNGAlgid = cng;
    info.pwszCNGExtraAlgid = cngExtra;
    return info;
}

constexpr DWORD kHash = CRYPT_HASH_ALG_OID_GROUP_ID, kEncrypt = CRYPT_ENCRYPT_ALG_OID_GROUP_ID,
                kPublicKey = CRYPT_PUBKEY_ALG_OID_GROUP_ID, kSign = CRYPT_SIGN_ALG_OID_GROUP_ID,
                kRdn = CRYPT_RDN_ATTR_OID_GROUP_ID, kExtension = CRYPT_EXT_OR_ATTR_OID_GROUP_ID,
                kUsage = CRYPT_ENHKEY_USAGE_OID_GROUP_ID;

/// In group order, so that a search of every group finds a hash before the signatures that use it.
const CRYPT_OID_INFO* Table(std::size_t& count)
{
    // Built once, on the first call, with the language's guarantee that concurrent first calls
    // wait for it; afterwards it is only read. Keep the preferred row first among rows that share
    // a key: algorithm 0xA400 yields 1.2.840.113549.1.1.1 and not the OAEP row below it, and
    // 0xAA01 yields 1.2.840.10046.2.1 before the PKCS #3 identifier.
    static const CRYPT_OID_INFO kTable[] = {
        Entry("1.3.14.3.2.26", u"sha1", kHash, 0x8004, {}, u"SHA1"),
        Entry("1.2.840.113549.2.5", u"md5", kHash, 0x8003, {}, u"MD5"),
        Entry("1.2.840.113549.2.4", u"md4", kHash, 0x8002, {}, u"MD4"),
        Entry("1.2.840.113549.2.2", u"md2", kHash, 0x8001, {}, u"MD2"),
        Entry("2.16.840.1.101.3.4.2.1", u"sha256", kHash, 0x800C, {}, u"SHA256"),
        Entry("2.16.840.1.101.3.4.2.2", u"sha384", kHash, 0x800D, {}, u"SHA384"),
        Entry("2.16.840.1.101.3.4.2.3", u"sha512", kHash, 0x800E, {}, u"SHA512"),
        Entry("1.3.14.3.2.7", u"des", kEncrypt, 0x6601, {}, u"DES"),
        Entry("1.2.840.113549.3.7", u"3des", kEncrypt, 0x6603, {}, u"3DES"),
        Entry("1.2.840.113549.3.2", u"rc2", kEncrypt, 0x6602, {}, u"RC2"),
        Entry("1.2.840.113549.3.4", u"rc4", kEncrypt, 0x6801, {}, u"RC4"),
        Entry("2.16.840.1.101.3.4.1.2", u"aes128", kEncrypt, 0x660E, {}, u"AES"),
        Entry("2.16.840.1.101.3.4.1.22", u"aes192", kEncrypt, 0x660F, {}, u"AES"),
        Entry("2.16.840.1.101.3.4.1.42", u"aes256", kEncrypt, 0x6610, {}, u"AES"),
        Entry("1.2.840.113549.1.1.1", u"RSA", kPublicKey, 0xA400, {}, u"RSA"),
        Entry("1.2.840.113549.1.1.1", u"RSA", kPublicKey, 0x2400, {}, u"RSA"),
        Entry("1.2.840.113549.1.1.7", u"RSAES_OAEP", kPublicKey, 0xA400, {}, u"RSA"),
        Entry("1.2.840.10040.4.1", u"DSA", kPublicKey, 0x2200, {}, u"DSA"),
        Entry("1.3.14.3.2.12", u"DSA", kPublicKey, 0x2200, {}, u"DSA"),
        Entry("1.2.840.10046.2.1", u"DH", kPublicKey, 0xAA01, {}, u"DH"),
        Entry("1.2.840.113549.1.3.1", u"DH", kPublicKey, 0xAA01, {}, u"DH"),
        Entry("1.2.840.10045.2.1", u"ECC", kPublicKey, CALG_OID_INFO_PARAMETERS, {}, u"ECC"),
        Entry("1.2.840.113549.1.1.5", u"sha1RSA", kSign, 0x8004, Extra(kRsaSign), u"SHA1", u"RSA"),
        Entry("1.2.840.113549.1.1.4", u"md5RSA", kSign, 0x8003, Extra(kRsaSign), u"MD5", u"RSA"),
        Entry("1.2.840.113549.1.1.3", u"md4RSA", kSign, 0x8002, Extra(kRsaSign), u"MD4", u"RSA"),
        Entry("1.2.840.113549.1.1.2", u"md2RSA", kSign, 0x8001, Extra(kRsaSign), u"MD2", u"RSA"),
        Entry("1.3.14.3.2.29", u"sha1RSA", kSign, 0x8004, Extra(kRsaSign), u"SHA1", u"RSA"),
        Entry("1.2.840.113549.1.1.11", u"sha256RSA", kSign, 0x800C, Extra(kRsaSign), u"SHA256", u"RSA"),
        Entry("1.2.840.113549.1.1.12", u"sha384RSA", kSign, 0x800D, Extra(kRsaSign), u"SHA384", u"RSA"),
        Entry("1.2.840.113549.1.1.13", u"sha512RSA", kSign, 0x800E, Extra(kRsaSign), u"SHA512", u"RSA"),
        Entry("1.2.840.113549.1.1.10", u"RSASSA-PSS", kSign, CALG_OID_INFO_PARAMETERS, Extra(kRsaSign),
              nullptr, u"RSA"),
        Entry("1.2.840.10040.4.3", u"sha1DSA", kSign, 0x8004, Extra(kDssSign), u"SHA1", u"DSA"),
        Entry("1.3.14.3.2.27", u"dsaSHA1", kSign, 0x8004, Extra(kDssSign), u"SHA1", u"DSA"),
        Entry("1.2.840.10045.4.1", u"sha1ECDSA", kSign, 0x8004, Extra(kEccSign), u"SHA1", u"ECDSA"),
        Entry("1.2.840.10045.4.3.2", u"sha256ECDSA", kSign, 0x800C, Extra(kEccSign), u"SHA256", u"ECDSA"),
        Entry("1.2.840.10045.4.3.3", u"sha384ECDSA", kSign, 0x800D, Extra(kEccSign), u"SHA384", u"ECDSA"),
        Entry("1.2.840.10045.4.3.4", u"sha512ECDSA", kSign, 0x800E, Extra(kEccSign), u"SHA512", u"ECDSA"),
        Entry("1.2.840.10045.4.3", u"specifiedECDSA", kSign, CALG_OID_INFO_PARAMETERS, Extra(kEccSign),
              nullptr, u"ECDSA"),
        Entry("2.5.4.3", u"CN", kRdn),
        Entry("2.5.4.7", u"L", kRdn),
        Entry("2.5.4.10", u"O", kRdn),
        Entry("2.5.4.11", u"OU", kRdn),
        Entry("1.2.840.113549.1.9.1", u"E", kRdn),
        Entry("2.5.4.6", u"C", kRdn),
        Entry("2.5.4.8", u"S", kRdn),
        Entry("2.5.4.9", u"STREET", kRdn),
        Entry("2.5.4.12", u"T", kRdn),
        Entry("2.5.4.42", u"G", kRdn),
        Entry("2.5.4.43", u"I", kRdn),
        Entry("2.5.4.4", u"SN", kRdn),
        Entry("2.5.4.5", u"SERIALNUMBER", kRdn),
        Entry("0.9.2342.19200300.100.1.25", u"DC", kRdn),
        Entry("0.9.2342.19200300.100.1.1", u"UID", kRdn),
        Entry("2.5.4.45", u"X500UniqueIdentifier", kRdn),
        Entry("2.5.29.1", u"Authority Key Identifier", kExtension),
        Entry("2.5.29.35", u"Authority Key Identifier", kExtension),
        Entry("2.5.29.14", u"Subject Key Identifier", kExtension),
        Entry("2.5.29.15", u"Key Usage", kExtension),
        Entry("2.5.29.16", u"Private Key Usage Period", kExtension),
        Entry("2.5.29.17", u"Subject Alternative Name", kExtension),
        Entry("2.5.29.18", u"Issuer Alternative Name", kExtension),
        Entry("2.5.29.10", u"Basic Constraints", kExtension),
        Entry("2.5.29.19", u"Basic Constraints", kExtension),
        Entry("2.5.29.20", u"CRL Number", kExtension),
        Entry("2.5.29.21", u"CRL Reason Code", kExtension),
        Entry("2.5.29.30", u"Name Constraints", kExtension),
        Entry("2.5.29.31", u"CRL Distribution Points", kExtension),
        Entry("2.5.29.32", u"Certificate Policies", kExtension),
        Entry("2.5.29.36", u"Policy Constraints", kExtension),
        Entry("2.5.29.37", u"Enhanced Key Usage", kExtension),
        Entry("1.3.6.1.5.5.7.1.1", u"Authority Information Access", kExtension),
        Entry("2.16.840.1.113730.1.1", u"Netscape Cert Type", kExtension),
        Entry("2.16.840.1.113730.1.13", u"Netscape Comment", kExtension),
        Entry("1.2.840.113549.1.9.3", u"Content Type", kExtension),
        Entry("1.2.840.113549.1.9.4", u"Message Digest", kExtension),
        Entry("1.2.840.113549.1.9.5", u"Signing Time", kExtension),
        Entry("1.2.840.113549.1.9.15", u"SMIME Capabilities", kExtension),
        Entry("1.3.6.1.5.5.7.3.1", u"Server Authentication", kUsage),
        Entry("1.3.6.1.5.5.7.3.2", u"Client Authentication", kUsage),
        Entry("1.3.6.1.5.5.7.3.3", u"Code Signing", kUsage),
        Entry("1.3.6.1.5.5.7.3.4", u"Secure Email", kUsage),
        Entry("1.3.6.1.5.5.7.3.8", u"Time Stamping", kUsage),
        Entry("1.3.6.1.5.5.7.3.9", u"OCSP Signing", kUsage),
        Entry("1.3.6.1.4.1.311.10.3.4", u"Encrypting File System", kUsage),
        Entry("1.3.6.1.4.1.311.10.3.12", u"Document Signing", kUsage),
        Entry("2.5.29.37.0", u"Any Purpose", kUsage),
    };
    count = std::size(kTable);
    return kTable;
}

// A null on either side is a mismatch, even when both are null. Rows without a CNG name therefore
// drop out of name searches instead of reaching the string comparison.
bool SameText(LPCWSTR a, LPCWSTR b)
{
    return a != nullptr && b != nullptr && kz::SameText(kz::String(a), kz::String(b));
}

// The key type fixes what key points to: a narrow string, a wide string, one ALG_ID, or an array
// of two ALG_IDs or two string pointers. Nothing here can verify that, so the caller must pass the
// right shape, and key must not be null.
bool Matches(const CRYPT_OID_INFO& e, DWORD keyType, const void* key)
{
    switch (keyType) {
    case CRYPT_OID_INFO_OID_KEY:
        return std::strcmp(e.pszOID, static_cast<LPCSTR>(key)) == 0;
    case CRYPT_OID_INFO_NAME_KEY:
        return SameText(e.pwszName, static_cast<LPCWSTR>(key));
    case CRYPT_OID_INFO_ALGID_KEY:
        // Signature rows hold the number of their hash, so they are left out here. 0x8004 finds
        // sha1 and never sha1RSA, and a search by number restricted to the signature group finds
        // nothing.
        return e.dwGroupId != kSign && e.Algid == *static_cast<const ALG_ID*>(key);
    case CRYPT_OID_INFO_SIGN_KEY: {
        const auto* pair = static_cast<const ALG_ID*>(key); // hash, then public-key algorithm
        DWORD publicKey = 0;
        // Rows without extra data leave publicKey at 0. The copy avoids reading a DWORD through a
        // byte pointer.
        if (e.ExtraInfo.cbData >= sizeof publicKey)
            std::memcpy(&publicKey, e.ExtraInfo.pbData, sizeof publicKey);
        // The RSA key-exchange number is taken as the signing one. The pair 0x800C, 0xA400 fails
        // the direct comparison with 0x2400 but passes the second test and finds sha256RSA. DSA
        // needs exactly 0x2200, and the elliptic-curve rows need the 0xFFFFFFFF marker.
        return e.dwGroupId == kSign && e.Algid == pair[0] &&
               (publicKey == pair[1] || (pair[1] == 0xA400 && publicKey == CALG_RSA_SIGN));
    }
    case CRYPT_OID_INFO_CNG_ALGID_KEY:
        // Signature rows are not excluded here, although they carry their hash's CNG name too.
        // SHA256 over all groups stops at the hash row, but within the signature group it stops at
        // sha256RSA.
        return SameText(e.pwszCNGAlgid, static_cast<LPCWSTR>(key));
    case CRYPT_OID_INFO_CNG_SIGN_KEY: {
        // Two string pointers, the hash name and then the public-key name. RSASSA-PSS and
        // specifiedECDSA have no hash name, so this key type cannot find them.
        const auto* pair = static_cast<const LPCWSTR*>(key);
        return e.dwGroupId == kSign && SameText(e.pwszCNGAlgid, pair[0]) &&
               SameText(e.pwszCNGExtraAlgid, pair[1]);
    }
    default:
        // An unknown key type matches no row, so the whole search ends in null.
        return false;
    }
}

} // namespace

extern "C" {

// Group 0 searches every group; another value limits the walk to rows of that group. The result
// stays valid as long as the library is loaded.
const CRYPT_OID_INFO* KZ_WINAPI CryptFindOIDInfo(DWORD dwKeyType, const void* pvKey, DWORD dwGroupId)
{
    // The high bits of the key type only steer the system's search among key lengths.
    const DWORD keyType = dwKeyType & ~CRYPT_OID_INFO_OID_KEY_FLAGS_MASK;
    // Must come before the walk, because Matches reads through the key without testing it.
    if (pvKey == nullptr) return nullptr;
    std::size_t count = 0;
    const CRYPT_OID_INFO* table = Table(count);
    for (std::size_t i = 0; i < count; ++i)
        if ((dwGroupId == 0 || table[i].dwGroupId == dwGroupId) && Matches(table[i], keyType, pvKey))
            return &table[i];
    // A miss is told by null alone; no error code is set here, which is why CertAlgIdToOID reports
    // its own.
    return nullptr;
}

LPCSTR KZ_WINAPI CertAlgIdToOID(DWORD dwAlgId)
{
    // The address of the parameter is enough, as the key is read only during the call. Without a
    // group the search covers hashes, ciphers and public keys alike.
    const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_ALGID_KEY, &dwAlgId, 0);
    // The two markers are not algorithms, yet the first is the Algid of the ECC row: without this
    // test 0xFFFFFFFE would come back as 1.2.840.10045.2.1.
    if (info == nullptr || dwAlgId == CALG_OID_INFO_PARAMETERS || dwAlgId == CALG_OID_INFO_CNG_ONLY) {
        Fail(CRYPT_E_UNKNOWN_ALGO);
        return nullptr;
    }
    // A string literal from the table, so the caller has nothing to free.
    return info->pszOID;
}

} // extern "C"

} // namespace kz::cng
