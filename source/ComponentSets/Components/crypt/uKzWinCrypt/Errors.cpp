#include "../uKzWinCrypt.h"

#include "Binding.h"

namespace kz {

EKzCryptException::EKzCryptException(const String& msg, Integer errorCode)
    : Exception(msg), FErrorCode(errorCode)
{
}

EKzCryptException EKzCryptException::CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                               Integer errorCode)
{
    return EKzCryptException(Format(msg, args), errorCode);
}

EKzCryptAbort::EKzCryptAbort(const String& msg, Integer errorCode) : EAbort(msg), FErrorCode(errorCode) {}

EKzCryptAbort EKzCryptAbort::CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                       Integer errorCode)
{
    return EKzCryptAbort(Format(msg, args), errorCode);
}

namespace {

constexpr Integer kErrorWrongPassword = 86;
constexpr Integer kErrorCancelled = 1223;

struct TCryptErrorRow
{
    LongWord Code;
    const char16_t* Text;
    void (*Raise)(const String& message, Integer code);
};

// Ascending within each group; 86 and 1223 are handled before the table.
const TCryptErrorRow kCryptErrors[] = {
    {0x00000005u, u"ERROR_ACCESS_DENIED", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x00000008u, u"ERROR_NOT_ENOUGH_MEMORY",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x00000057u, u"ERROR_INVALID_PARAMETER",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x0000006Bu, u"ERROR_BUSY", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x000000EAu, u"ERROR_MORE_DATA", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x00000103u, u"ERROR_NO_MORE_ITEMS", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x00091012u, u"CRYPT_I_NEW_PROTECTION_REQUIRED",
     [](const String& m, Integer c) { throw EKzCRYPT_NEW_PROTECTION_REQUIRED(m, c); }},
    {0x8007054Bu, u"The specified domain either does not exist or could not be contacted.",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090001u, u"NTE_BAD_UID", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090002u, u"NTE_BAD_HASH", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090003u, u"NTE_BAD_KEY", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090004u, u"NTE_BAD_LEN", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090005u, u"NTE_BAD_DATA", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090006u, u"NTE_BAD_SIGNATURE", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090007u, u"NTE_BAD_VER", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090008u, u"The requested algorithm is not supported by the chosen provider! (NTE_BAD_ALGID)",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090009u, u"NTE_BAD_FLAGS", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009000Au, u"NTE_BAD_TYPE", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009000Bu, u"Key not valid for use in specified state! (NTE_BAD_KEY_STATE)",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009000Cu, u"NTE_BAD_HASH_STATE", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009000Du, u"NTE_NO_KEY", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009000Eu, u"NTE_NO_MEMORY", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009000Fu, u"NTE_EXISTS", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090010u, u"NTE_PERM", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090011u, u"NTE_NOT_FOUND", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090012u, u"NTE_DOUBLE_ENCRYPT", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090013u, u"NTE_BAD_PROVIDER", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090014u, u"NTE_BAD_PROV_TYPE", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090015u, u"NTE_BAD_PUBLIC_KEY", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090016u, u"NTE_BAD_KEYSET", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090017u, u"NTE_PROV_TYPE_NOT_DEF",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090018u, u"NTE_PROV_TYPE_ENTRY_BAD",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090019u, u"NTE_KEYSET_NOT_DEF", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009001Au, u"NTE_KEYSET_ENTRY_BAD", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009001Bu, u"NTE_PROV_TYPE_NO_MATCH",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009001Cu, u"NTE_SIGNATURE_FILE_BAD",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009001Du, u"NTE_PROVIDER_DLL_FAIL",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009001Eu, u"NTE_PROV_DLL_NOT_FOUND",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x8009001Fu, u"NTE_BAD_KEYSET_PARAM", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090020u, u"NTE_FAIL", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090021u, u"NTE_SYS_ERR", [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80090027u, u"NTE_INVALID_PARAMETER",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
    {0x80091001u, u"CRYPT_E_MSG_ERROR", [](const String& m, Integer c) { throw EKzCRYPT_MSG_ERROR(m, c); }},
    {0x80091002u, u"CRYPT_E_UNKNOWN_ALGO",
     [](const String& m, Integer c) { throw EKzCRYPT_UNKNOWN_ALGO(m, c); }},
    {0x80091003u, u"CRYPT_E_OID_FORMAT", [](const String& m, Integer c) { throw EKzCRYPT_OID_FORMAT(m, c); }},
    {0x80091004u, u"CRYPT_E_INVALID_MSG_TYPE",
     [](const String& m, Integer c) { throw EKzCRYPT_INVALID_MSG_TYPE(m, c); }},
    {0x80091005u, u"CRYPT_E_UNEXPECTED_ENCODING",
     [](const String& m, Integer c) { throw EKzCRYPT_UNEXPECTED_ENCODING(m, c); }},
    {0x80091006u, u"CRYPT_E_AUTH_ATTR_MISSING",
     [](const String& m, Integer c) { throw EKzCRYPT_AUTH_ATTR_MISSING(m, c); }},
    {0x80091007u, u"CRYPT_E_HASH_VALUE", [](const String& m, Integer c) { throw EKzCRYPT_HASH_VALUE(m, c); }},
    {0x80091008u, u"CRYPT_E_INVALID_INDEX",
     [](const String& m, Integer c) { throw EKzCRYPT_INVALID_INDEX(m, c); }},
    {0x80091009u, u"CRYPT_E_ALREADY_DECRYPTED",
     [](const String& m, Integer c) { throw EKzCRYPT_ALREADY_DECRYPTED(m, c); }},
    {0x8009100Au, u"CRYPT_E_NOT_DECRYPTED",
     [](const String& m, Integer c) { throw EKzCRYPT_NOT_DECRYPTED(m, c); }},
    {0x8009100Bu, u"CRYPT_E_RECIPIENT_NOT_FOUND",
     [](const String& m, Integer c) { throw EKzCRYPT_RECIPIENT_NOT_FOUND(m, c); }},
    {0x8009100Cu, u"CRYPT_E_CONTROL_TYPE",
     [](const String& m, Integer c) { throw EKzCRYPT_CONTROL_TYPE(m, c); }},
    {0x8009100Du, u"CRYPT_E_ISSUER_SERIALNUMBER",
     [](const String& m, Integer c) { throw EKzCRYPT_ISSUER_SERIALNUMBER(m, c); }},
    {0x8009100Eu, u"CRYPT_E_SIGNER_NOT_FOUND",
     [](const String& m, Integer c) { throw EKzCRYPT_SIGNER_NOT_FOUND(m, c); }},
    {0x8009100Fu, u"CRYPT_E_ATTRIBUTES_MISSING",
     [](const String& m, Integer c) { throw EKzCRYPT_ATTRIBUTES_MISSING(m, c); }},
    {0x80091010u, u"CRYPT_E_STREAM_MSG_NOT_READY",
     [](const String& m, Integer c) { throw EKzCRYPT_STREAM_MSG_NOT_READY(m, c); }},
    {0x80091011u, u"CRYPT_E_STREAM_INSUFFICIENT_DATA",
     [](const String& m, Integer c) { throw EKzCRYPT_STREAM_INSUFFICIENT_DATA(m, c); }},
    {0x80092001u, u"CRYPT_E_BAD_LEN", [](const String& m, Integer c) { throw EKzCRYPT_BAD_LEN(m, c); }},
    {0x80092002u, u"CRYPT_E_BAD_ENCODE", [](const String& m, Integer c) { throw EKzCRYPT_BAD_ENCODE(m, c); }},
    {0x80092003u, u"CRYPT_E_FILE_ERROR", [](const String& m, Integer c) { throw EKzCRYPT_FILE_ERROR(m, c); }},
    {0x80092004u, u"CRYPT_E_NOT_FOUND", [](const String& m, Integer c) { throw EKzCRYPT_NOT_FOUND(m, c); }},
    {0x80092005u, u"CRYPT_E_EXISTS", [](const String& m, Integer c) { throw EKzCRYPT_EXISTS(m, c); }},
    {0x80092006u, u"CRYPT_E_NO_PROVIDER",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_PROVIDER(m, c); }},
    {0x80092007u, u"CRYPT_E_SELF_SIGNED",
     [](const String& m, Integer c) { throw EKzCRYPT_SELF_SIGNED(m, c); }},
    {0x80092008u, u"CRYPT_E_DELETED_PREV",
     [](const String& m, Integer c) { throw EKzCRYPT_DELETED_PREV(m, c); }},
    {0x80092009u, u"CRYPT_E_NO_MATCH", [](const String& m, Integer c) { throw EKzCRYPT_NO_MATCH(m, c); }},
    {0x8009200Au, u"CRYPT_E_UNEXPECTED_MSG_TYPE",
     [](const String& m, Integer c) { throw EKzCRYPT_UNEXPECTED_MSG_TYPE(m, c); }},
    {0x8009200Bu, u"CRYPT_E_NO_KEY_PROPERTY",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_KEY_PROPERTY(m, c); }},
    {0x8009200Cu,
     u"No certificate was found having a private key property to EKzCRYPT_NO_DECRYPT_CERT for decrypting. "
     u"(CRYPT_E_NO_DECRYPT_CERT)",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_DECRYPT_CERT(m, c); }},
    {0x8009200Du, u"CRYPT_E_BAD_MSG", [](const String& m, Integer c) { throw EKzCRYPT_BAD_MSG(m, c); }},
    {0x8009200Eu, u"CRYPT_E_NO_SIGNER", [](const String& m, Integer c) { throw EKzCRYPT_NO_SIGNER(m, c); }},
    {0x8009200Fu, u"CRYPT_E_PENDING_CLOSE",
     [](const String& m, Integer c) { throw EKzCRYPT_PENDING_CLOSE(m, c); }},
    {0x80092010u, u"CRYPT_E_REVOKED", [](const String& m, Integer c) { throw EKzCRYPT_REVOKED(m, c); }},
    {0x80092011u, u"CRYPT_E_NO_REVOCATION_DLL",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_REVOCATION_DLL(m, c); }},
    {0x80092012u, u"CRYPT_E_NO_REVOCATION_CHECK",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_REVOCATION_CHECK(m, c); }},
    {0x80092013u, u"CRYPT_E_REVOCATION_OFFLINE",
     [](const String& m, Integer c) { throw EKzCRYPT_REVOCATION_OFFLINE(m, c); }},
    {0x80092014u, u"CRYPT_E_NOT_IN_REVOCATION_DATABASE",
     [](const String& m, Integer c) { throw EKzCRYPT_NOT_IN_REVOCATION_DATABASE(m, c); }},
    {0x80092020u, u"CRYPT_E_INVALID_NUMERIC_STRING",
     [](const String& m, Integer c) { throw EKzCRYPT_INVALID_NUMERIC_STRING(m, c); }},
    {0x80092021u, u"CRYPT_E_INVALID_PRINTABLE_STRING",
     [](const String& m, Integer c) { throw EKzCRYPT_INVALID_PRINTABLE_STRING(m, c); }},
    {0x80092022u, u"CRYPT_E_INVALID_IA5_STRING",
     [](const String& m, Integer c) { throw EKzCRYPT_INVALID_IA5_STRING(m, c); }},
    {0x80092023u, u"CRYPT_E_INVALID_X500_STRING",
     [](const String& m, Integer c) { throw EKzCRYPT_INVALID_X500_STRING(m, c); }},
    {0x80092024u, u"CRYPT_E_NOT_CHAR_STRING",
     [](const String& m, Integer c) { throw EKzCRYPT_NOT_CHAR_STRING(m, c); }},
    {0x80092025u, u"CRYPT_E_FILERESIZED",
     [](const String& m, Integer c) { throw EKzCRYPT_FILERESIZED(m, c); }},
    {0x80092026u, u"CRYPT_E_SECURITY_SETTINGS",
     [](const String& m, Integer c) { throw EKzCRYPT_SECURITY_SETTINGS(m, c); }},
    {0x80092027u, u"CRYPT_E_NO_VERIFY_USAGE_DLL",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_VERIFY_USAGE_DLL(m, c); }},
    {0x80092028u, u"CRYPT_E_NO_VERIFY_USAGE_CHECK",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_VERIFY_USAGE_CHECK(m, c); }},
    {0x80092029u, u"CRYPT_E_VERIFY_USAGE_OFFLINE",
     [](const String& m, Integer c) { throw EKzCRYPT_VERIFY_USAGE_OFFLINE(m, c); }},
    {0x8009202Au, u"CRYPT_E_NOT_IN_CTL", [](const String& m, Integer c) { throw EKzCRYPT_NOT_IN_CTL(m, c); }},
    {0x8009202Bu, u"CRYPT_E_NO_TRUSTED_SIGNER",
     [](const String& m, Integer c) { throw EKzCRYPT_NO_TRUSTED_SIGNER(m, c); }},
    {0x8009202Cu, u"CRYPT_E_MISSING_PUBKEY_PARA",
     [](const String& m, Integer c) { throw EKzCRYPT_MISSING_PUBKEY_PARA(m, c); }},
    {0x80093000u, u"CRYPT_E_OSS_ERROR", [](const String& m, Integer c) { throw EKzCRYPT_OSS_ERROR(m, c); }},
    {0x80093109u, u"CRYPT_E_ASN1_BADARGS",
     [](const String& m, Integer c) { throw EKzCRYPT_ASN1_BADARGS(m, c); }},
    {0x8009310Bu, u"CRYPT_E_ASN1_BADTAG",
     [](const String& m, Integer c) { throw EKzCRYPT_ASN1_BADTAG(m, c); }},
    {0x8010001Du, u"The Smart card resource manager is not running (SCARD_E_NO_SERVICE)",
     [](const String& m, Integer c) { throw EKzCryptException(m, c); }},
};
static_assert(sizeof(kCryptErrors) / sizeof(kCryptErrors[0]) == 96);

} // namespace

void CheckCryptError(const String& funcName)
{
    Integer code = static_cast<Integer>(GetLastError());
    if (code == 0) return;
    String prefix = u"The following error was raised while trying to execute " + funcName + u"\r\n";
    if (code == kErrorWrongPassword)
        throw EKzCryptException(u"Error 86: The specified password is not correct!", code);
    if (code == kErrorCancelled) throw EKzCryptAbort(prefix + u"ERROR_CANCELLED", code);
    for (const auto& row : kCryptErrors)
        if (row.Code == static_cast<LongWord>(code)) row.Raise(prefix + row.Text, code);
    throw EKzCryptException(prefix + Format(u"Unknown crypt error %d", {code}), code);
}

} // namespace kz
