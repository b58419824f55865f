// The signer functions of "MsSign32.dll". They answer an HRESULT and leave the last error alone.
#include "Binding.h"

namespace kz {

namespace {

using namespace wincrypt;

using PFN_SignerSignEx = HRESULT(KZ_WINAPI*)(DWORD, PSIGNER_SUBJECT_INFO, PSIGNER_CERT,
                                             PSIGNER_SIGNATURE_INFO, void*, LPCWSTR, void*, void*,
                                             PSIGNER_CONTEXT*);
using PFN_SignerTimeStampEx = HRESULT(KZ_WINAPI*)(DWORD, PSIGNER_SUBJECT_INFO, LPCWSTR, void*, void*,
                                                  PSIGNER_CONTEXT*);
using PFN_SignerFreeSignerContext = HRESULT(KZ_WINAPI*)(PSIGNER_CONTEXT);

template <class F>
F Signer(TCryptSlot slot, const char16_t* name)
{
    return BoundCrypt<F>(libMsSign32, slot, name);
}

/// A non-zero HRESULT raises with `message`, formatted with the HRESULT as a signed number.
void CheckSignerResult(const char16_t* message, HRESULT result)
{
    if (result != 0) throw EKzCryptException::CreateFmt(message, {result}, result);
}

/// No time-stamp server is a null pointer.
LPCWSTR ServerOrNull(const String& address)
{
    return address.empty() ? nullptr : address.c_str();
}

} // namespace

PSIGNER_CONTEXT SignerSignEx(DWORD dwFlags, PSIGNER_SUBJECT_INFO pSubjectInfo, PSIGNER_CERT pSignerCert,
                             PSIGNER_SIGNATURE_INFO pSignatureInfo, void* pProviderInfo,
                             const String& pwszHttpTimeStamp, void* psRequest, void* pSipData)
{
    auto fn = Signer<PFN_SignerSignEx>(slotSignerSignEx, u"SignerSignEx");
    PSIGNER_CONTEXT context = nullptr;
    CheckSignerResult(u"SignerSignEx: Unknown crypt error %d",
                      fn(dwFlags, pSubjectInfo, pSignerCert, pSignatureInfo, pProviderInfo,
                         ServerOrNull(pwszHttpTimeStamp), psRequest, pSipData, &context));
    return context;
}

PSIGNER_CONTEXT SignerTimeStampEx(DWORD dwFlags, PSIGNER_SUBJECT_INFO pSubjectInfo,
                                  const String& pwszHttpTimeStamp, void* psRequest, void* pSipData)
{
    auto fn = Signer<PFN_SignerTimeStampEx>(slotSignerTimeStampEx, u"SignerTimeStampEx");
    PSIGNER_CONTEXT context = nullptr;
    CheckSignerResult(
        u"SignerTimeStampEx: Unknown crypt error %d",
        fn(dwFlags, pSubjectInfo, ServerOrNull(pwszHttpTimeStamp), psRequest, pSipData, &context));
    return context;
}

void SignerFreeSignerContext(PSIGNER_CONTEXT pSignerContext)
{
    auto fn = Signer<PFN_SignerFreeSignerContext>(slotSignerFreeSignerContext, u"SignerFreeSignerContext");
    CheckSignerResult(u"SignerFreeSignerContext: Unknown crypt error %d", fn(pSignerContext));
}

} // namespace kz
