/*
 * Holds the constant names that CNG calls take as text, and a helper that measures one of them.
 * The two tables are indexed directly by the enumerations of uKzCNG.h, so table and enumeration
 * have to change together. That header must be included here: its extern declarations give these
 * constants external linkage, which const objects at namespace scope do not have by default.
 */
#include "uKzCNG.h"

namespace kz {

// Entries follow the member order of TKzCryptAlgorithm: calgRSA is 11 and finds "RSA", calgHKDF is
// 41 and finds the last one. An entry too many does not compile, but one too few leaves a null
// pointer at the end without an error. Because "AES" stands at 6 to 9, a search by name cannot
// tell those four members apart.
const char16_t* const KzCryptAlgorithm[kCryptAlgorithmCount] = {u"DES",
                                                                u"DESX",
                                                                u"3DES",
                                                                u"3DES_112",
                                                                u"RC2",
                                                                u"RC4",
                                                                u"AES",
                                                                u"AES",
                                                                u"AES",
                                                                u"AES",
                                                                u"XTS_AES",
                                                                u"RSA",
                                                                u"SHA1",
                                                                u"SHA256",
                                                                u"SHA384",
                                                                u"SHA512",
                                                                u"MD2",
                                                                u"MD4",
                                                                u"MD5",
                                                                u"AES-GMAC",
                                                                u"AES-CMAC",
                                                                u"DH",
                                                                u"ECDH",
                                                                u"ECDH_P256",
                                                                u"ECDH_P384",
                                                                u"ECDH_P521",
                                                                u"RSA_SIGN",
                                                                u"DSA",
                                                                u"ECDSA",
                                                                u"ECDSA_P256",
                                                                u"ECDSA_P384",
                                                                u"ECDSA_P521",
                                                                u"RNG",
                                                                u"FIPS186DSARNG",
                                                                u"DUALECRNG",
                                                                u"SP800_108_CTR_HMAC",
                                                                u"SP800_56A_CONCAT",
                                                                u"PBKDF2",
                                                                u"CAPI_KDF",
                                                                u"TLS1_1_KDF",
                                                                u"TLS1_2_KDF",
                                                                u"HKDF"};

// The first entry only holds the place of bccmNA, so that bccmECB (1) to bccmGCM (4) find their
// own names.
const char16_t* const KzBCryptChainingMode[kChainingModeCount] = {
    u"ChainingModeN/A", u"ChainingModeECB", u"ChainingModeCBC", u"ChainingModeCFB", u"ChainingModeGCM"};

const char16_t* const SNoData = u"No data supplied!";

// The returned pointer refers to the table's own literal, so it stays valid for the whole run and
// the caller must not free it. The index is not checked: the value has to be a member of the
// enumeration, 0 to 41.
const char16_t* KzCryptAlgorithmParam(TKzCryptAlgorithm algorithm, ULONG& byteCount)
{
    const char16_t* name = KzCryptAlgorithm[algorithm];
    // The count is in bytes, not characters, and includes the terminating zero: "SHA256" gives (6
    // + 1) * 2 = 14.
    byteCount = static_cast<ULONG>((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
    return name;
}

} // namespace kz
