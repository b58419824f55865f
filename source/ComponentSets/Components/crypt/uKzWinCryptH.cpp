#include "uKzWinCryptH.h"

namespace kz {

DWORD GET_ALG_CLASS(DWORD x)
{
    return x & 0xE000;
}
DWORD GET_ALG_TYPE(DWORD x)
{
    return x & 0x1E00;
}
DWORD GET_ALG_SID(DWORD x)
{
    return x & 0x1FF;
}
bool IS_CERT_RDN_CHAR_STRING(DWORD x)
{
    return (x & 0xFF) >= 3;
}
DWORD GET_CERT_ENCODING_TYPE(DWORD x)
{
    return x & 0xFFFF;
}
DWORD GET_CMSG_ENCODING_TYPE(DWORD x)
{
    return x & 0xFFFF0000;
}
DWORD GET_CERT_UNICODE_RDN_ERR_INDEX(DWORD x)
{
    return (x >> 22) & 0x3FF;
}
DWORD GET_CERT_UNICODE_ATTR_ERR_INDEX(DWORD x)
{
    return (x >> 16) & 0x3F;
}
DWORD GET_CERT_UNICODE_VALUE_ERR_INDEX(DWORD x)
{
    return x & 0xFFFF;
}
DWORD GET_CERT_ALT_NAME_ENTRY_ERR_INDEX(DWORD x)
{
    return (x >> 16) & 0xFF;
}
DWORD GET_CERT_ALT_NAME_VALUE_ERR_INDEX(DWORD x)
{
    return x & 0xFFFF;
}
DWORD GET_CRL_DIST_POINT_ERR_INDEX(DWORD x)
{
    return (x >> 24) & 0x7F;
}
bool IS_CRL_DIST_POINT_ERR_CRL_ISSUER(DWORD x)
{
    return (x & 0x80000000u) != 0;
}
DWORD GET_CROSS_CERT_DIST_POINT_ERR_INDEX(DWORD x)
{
    return x >> 24;
}
bool IS_CERT_EXCLUDED_SUBTREE(DWORD x)
{
    return (x & 0x80000000u) != 0;
}
bool IS_CERT_HASH_PROP_ID(DWORD x)
{
    return x == 3 || x == 4 || x == 15;
}
bool IS_PUBKEY_HASH_PROP_ID(DWORD x)
{
    return x == 24 || x == 25;
}
bool IS_CHAIN_HASH_PROP_ID(DWORD x)
{
    return x == 24 || x == 25 || x == 28 || x == 29;
}

} // namespace kz
