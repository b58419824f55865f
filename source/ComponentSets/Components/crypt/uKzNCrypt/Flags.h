#pragma once
// The key-storage flags and buffer types that the key and key-store classes pass. Private.
#include "../uKzNCryptH.h"

namespace kz::cng {

constexpr ULONG NCRYPT_SILENT_FLAG = 0x40;
constexpr ULONG NCRYPT_MACHINE_KEY_FLAG = 0x20;
constexpr ULONG NCRYPT_PAD_PKCS1_FLAG = 0x02;
constexpr ULONG NCRYPT_DO_NOT_FINALIZE_FLAG = 0x400;
constexpr ULONG NCRYPT_ALLOW_EXPORT_AND_PLAINTEXT = 3;
constexpr ULONG NCRYPTBUFFER_PKCS_ALG_ID = 43;
constexpr ULONG NCRYPTBUFFER_PKCS_KEY_NAME = 45;
constexpr ULONG KDF_HASH_ALGORITHM = 0;
constexpr ULONG KDF_SALT = 15;
constexpr ULONG KDF_ITERATION_COUNT = 16;
constexpr ULONG KDF_USE_SECRET_AS_HMAC_KEY_FLAG_AES = 0x10;
constexpr SECURITY_STATUS NTE_EXISTS = static_cast<SECURITY_STATUS>(0x8009000F);

/// Equal ignoring case; `a` ends with a zero character.
bool SameKeyText(const char16_t* a, const String& b);

} // namespace kz::cng
