#pragma once
// How the message operations of the store components take their data and hand out their results.
#include "../uKzCertStore.h"
#include "SysCert.h"

namespace kz::capi::detail {

/// A context of the certificate that the caller frees: from its store, or made from its bytes.
sys::PCCERT_CONTEXT ContextOf(TKzCertificate* ACert);
/// The whole readable content of the stream.
TBytes ReadAll(TStream& AStream);
AnsiString EncodeText(const Byte* AData, LongWord ASize, TKzBinEncoding AEncoding);
TBytes DecodeText(const AnsiString& AText, TKzBinEncoding AEncoding);
/// The text without its CR LF line breaks (a lone CR or LF stays).
AnsiString WithoutCrLf(const AnsiString& AText);
/// The UTF-8 byte-order mark followed by the UTF-8 bytes of the text.
TBytes MarkedUtf8(const String& AText);
/// The two bytes of every character, low byte first, without a mark.
TBytes Utf16Bytes(const String& AText);
/// The content as text by its byte-order mark: UTF-16, UTF-8, else 8-bit text of the ANSI code page.
String ContentText(const Byte* AData, LongWord ASize);
/// The dotted object identifier of a content cipher; empty for one the table lacks.
const char* ContentOID(TKzDataEncryptAlgorithm AAlgorithm);

/// The auxiliary information that RC4 content needs: no salt, no bit length given.
struct TRC4AuxInfo
{
    DWORD cbSize;
    DWORD dwBitLen;
};
constexpr DWORD CMSG_RC4_NO_SALT_FLAG = 0x40000000;
constexpr const char* kRC4OID = "1.2.840.113549.3.4";
inline TRC4AuxInfo RC4AuxInfo()
{
    return TRC4AuxInfo{sizeof(TRC4AuxInfo), CMSG_RC4_NO_SALT_FLAG};
}

/// The key-provider information of a context, kept in the buffer that also holds the texts it
/// points to; false when the context has none.
class TKeyProvInfo
{
public:
    explicit TKeyProvInfo(sys::PCCERT_CONTEXT AContext);
    explicit operator bool() const { return FInfo != nullptr; }
    const sys::TCRYPT_KEY_PROV_INFO* operator->() const { return FInfo; }
    const sys::TCRYPT_KEY_PROV_INFO* get() const { return FInfo; }

private:
    TKzCryptBuffer FBuffer;
    const sys::TCRYPT_KEY_PROV_INFO* FInfo = nullptr;
};

/// Closes a message handle when it goes.
struct TMessageHolder
{
    HCRYPTMSG Handle;
    ~TMessageHolder()
    {
        if (Handle) CryptMsgClose(Handle);
    }
};

/// Releases a provider context when it goes.
struct TProviderHolder
{
    HCRYPTPROV Handle;
    ~TProviderHolder()
    {
        if (Handle) CryptReleaseContext(Handle);
    }
};

/// A certificate's private key as the system hands it out; released on destruction only when the
/// system said the caller must.
struct TAcquiredKey
{
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE Provider = 0;
    DWORD KeySpec = 0;
    BOOL CallerFree = 0;
    TAcquiredKey() = default;
    TAcquiredKey(const TAcquiredKey&) = delete;
    TAcquiredKey& operator=(const TAcquiredKey&) = delete;
    ~TAcquiredKey();
};

/// "You must first load a certificate which can be used to create the signature!" when the
/// certificate has no usable key; a zero provider handle is an assertion failure. A key of the key
/// storage (as a PFX import leaves it) comes as its key handle with CERT_NCRYPT_KEY_SPEC.
void AcquireKey(sys::PCCERT_CONTEXT AContext, TAcquiredKey& AKey);

/// The PRIVATEKEYBLOB of a certificate's key that lives in the key storage; empty when the
/// certificate has none there. A key that may not be exported raises.
TBytes StorageKeyBlob(sys::PCCERT_CONTEXT AContext);

} // namespace kz::capi::detail
