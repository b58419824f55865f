// Protected data for the current user or the machine, with an optional password and prompt.
#include "../uKzCNG.h"
#include "../uKzWinCrypt.h"

#include <kz/rtl/System.h>

namespace kz {

namespace {

TCRYPT_DATA_BLOB BlobOf(const TKzBytes& b)
{
    return {static_cast<DWORD>(b.GetSize()), const_cast<Byte*>(b.GetBuffer())};
}

/// Copies the system's output and gives its memory back.
TKzBytes Take(TCRYPT_DATA_BLOB& out)
{
    TKzBytes result = TKzBytes::Create(out.pbData, out.cbData);
    if (out.pbData) {
        KzWipeMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
    }
    out = {0, nullptr};
    return result;
}

TKzBytes Protect(const TKzBytes& ASource, const TKzBytes* APassword, bool ALocalMachine)
{
    if (ASource.IsEmpty()) return TKzBytes();
    TCRYPT_DATA_BLOB in = BlobOf(ASource), entropy{};
    const bool withPassword = APassword && !APassword->IsEmpty();
    if (withPassword) entropy = BlobOf(*APassword);
    const DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (ALocalMachine ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    TCRYPT_DATA_BLOB out = CryptProtectData(&in, nullptr, withPassword ? &entropy : nullptr, nullptr, flags);
    return Take(out);
}

TKzBytes Unprotect(const TKzBytes& ASource, const TKzBytes* APassword)
{
    if (ASource.IsEmpty()) return TKzBytes();
    TCRYPT_DATA_BLOB in = BlobOf(ASource), entropy{};
    const bool withPassword = APassword && !APassword->IsEmpty();
    if (withPassword) entropy = BlobOf(*APassword);
    TCRYPT_DATA_BLOB out = CryptUnprotectData(&in, nullptr, withPassword ? &entropy : nullptr, nullptr,
                                              CRYPTPROTECT_UI_FORBIDDEN);
    return Take(out);
}

TCRYPTPROTECT_PROMPTSTRUCT Prompt(const String& ACaption, HWND AParentWindowHandle)
{
    return {static_cast<DWORD>(sizeof(TCRYPTPROTECT_PROMPTSTRUCT)),
            CRYPTPROTECT_PROMPT_ON_PROTECT | CRYPTPROTECT_PROMPT_ON_UNPROTECT, AParentWindowHandle,
            ACaption.c_str()};
}

/// Runs one prompted call; a user's cancel gives False and empty bytes.
template <class Call>
bool Prompted(const TKzBytes& ASource, TKzBytes& AResult, Call&& call)
{
    AResult = TKzBytes();
    if (ASource.IsEmpty()) return false;
    try {
        TCRYPT_DATA_BLOB out = call(BlobOf(ASource));
        AResult = Take(out);
        return true;
    } catch (const EKzCryptAbort&) {
        return false;
    }
}

} // namespace

TKzBytes TKzDataProtection::Encrypt(const TKzBytes& ASource, bool ALocalMachine)
{
    return Protect(ASource, nullptr, ALocalMachine);
}

TKzBytes TKzDataProtection::Encrypt(const TKzBytes& ASource, const TKzBytes& APassword, bool ALocalMachine)
{
    return Protect(ASource, &APassword, ALocalMachine);
}

TKzBytes TKzDataProtection::Decrypt(const TKzBytes& ASource)
{
    return Unprotect(ASource, nullptr);
}

TKzBytes TKzDataProtection::Decrypt(const TKzBytes& ASource, const TKzBytes& APassword)
{
    return Unprotect(ASource, &APassword);
}

bool TKzDataProtection::EncryptDlg(const TKzBytes& ASource, TKzBytes& AEncrypted, const String& ACaption,
                                   const String& ADescription, HWND AParentWindowHandle, bool ALocalMachine)
{
    TCRYPTPROTECT_PROMPTSTRUCT prompt = Prompt(ACaption, AParentWindowHandle);
    const DWORD flags = ALocalMachine ? CRYPTPROTECT_LOCAL_MACHINE : 0;
    return Prompted(ASource, AEncrypted, [&](TCRYPT_DATA_BLOB in) {
        return CryptProtectData(&in, ADescription.c_str(), nullptr, &prompt, flags);
    });
}

bool TKzDataProtection::DecryptDlg(const TKzBytes& ASource, TKzBytes& ADecrypted, const String& ACaption,
                                   HWND AParentWindowHandle, bool ALocalMachine)
{
    TCRYPTPROTECT_PROMPTSTRUCT prompt = Prompt(ACaption, AParentWindowHandle);
    return Prompted(ASource, ADecrypted, [&](TCRYPT_DATA_BLOB in) {
        return CryptUnprotectData(&in, nullptr, nullptr, &prompt, 0);
    });
}

} // namespace kz
