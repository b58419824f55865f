// The message wrappers of "Crypt32.dll": whole signed, enveloped and detached messages, and
// message handles that are fed and read piece by piece.
#include "Binding.h"

#include <kz/rtl/System.h>

namespace kz {

namespace {

using namespace wincrypt;

using PFN_CryptSignMessage = BOOL(KZ_WINAPI*)(PCRYPT_SIGN_MESSAGE_PARA, BOOL, DWORD, const Byte**, DWORD*,
                                              Byte*, DWORD*);
using PFN_CryptSignMessageWithKey = BOOL(KZ_WINAPI*)(PCRYPT_KEY_SIGN_MESSAGE_PARA, const Byte*, DWORD, Byte*,
                                                     DWORD*);
using PFN_CryptSignAndEncryptMessage = BOOL(KZ_WINAPI*)(PCRYPT_SIGN_MESSAGE_PARA, PCRYPT_ENCRYPT_MESSAGE_PARA,
                                                        DWORD, PCCERT_CONTEXT*, const Byte*, DWORD, Byte*,
                                                        DWORD*);
using PFN_CryptDecryptAndVerifyMessageSignature = BOOL(KZ_WINAPI*)(PCRYPT_DECRYPT_MESSAGE_PARA,
                                                                   PCRYPT_VERIFY_MESSAGE_PARA, DWORD,
                                                                   const Byte*, DWORD, Byte*, DWORD*,
                                                                   PCCERT_CONTEXT*, PCCERT_CONTEXT*);
using PFN_CryptGetMessageSignerCount = std::int32_t(KZ_WINAPI*)(DWORD, const Byte*, DWORD);
using PFN_CryptVerifyMessageSignature = BOOL(KZ_WINAPI*)(PCRYPT_VERIFY_MESSAGE_PARA, DWORD, const Byte*,
                                                         DWORD, Byte*, DWORD*, PCCERT_CONTEXT*);
using PFN_CryptVerifyDetachedMessageSignature = BOOL(KZ_WINAPI*)(PCRYPT_VERIFY_MESSAGE_PARA, DWORD,
                                                                 const Byte*, DWORD, DWORD, const Byte**,
                                                                 DWORD*, PCCERT_CONTEXT*);
using PFN_CryptGetMessageCertificates = HCERTSTORE(KZ_WINAPI*)(DWORD, HCRYPTPROV_LEGACY, DWORD, const Byte*,
                                                               DWORD);
using PFN_CryptEncryptMessage = BOOL(KZ_WINAPI*)(PCRYPT_ENCRYPT_MESSAGE_PARA, DWORD, PCCERT_CONTEXT*,
                                                 const Byte*, DWORD, Byte*, DWORD*);
using PFN_CryptDecryptMessage = BOOL(KZ_WINAPI*)(PCRYPT_DECRYPT_MESSAGE_PARA, const Byte*, DWORD, Byte*,
                                                 DWORD*, PCCERT_CONTEXT*);
using PFN_CryptMsgCalculateEncodedLength = DWORD(KZ_WINAPI*)(DWORD, DWORD, DWORD, const void*, LPCSTR, DWORD);
using PFN_CryptMsgOpenToEncode = HCRYPTMSG(KZ_WINAPI*)(DWORD, DWORD, DWORD, const void*, LPCSTR,
                                                       PCMSG_STREAM_INFO);
using PFN_CryptMsgOpenToDecode = HCRYPTMSG(KZ_WINAPI*)(DWORD, DWORD, DWORD, HCRYPTPROV_LEGACY, PCERT_INFO,
                                                       PCMSG_STREAM_INFO);
using PFN_CryptMsgClose = BOOL(KZ_WINAPI*)(HCRYPTMSG);
using PFN_CryptMsgUpdate = BOOL(KZ_WINAPI*)(HCRYPTMSG, const Byte*, DWORD, BOOL);
using PFN_CryptMsgGetParam = BOOL(KZ_WINAPI*)(HCRYPTMSG, DWORD, DWORD, void*, DWORD*);
using PFN_CryptMsgControl = BOOL(KZ_WINAPI*)(HCRYPTMSG, DWORD, DWORD, const void*);

/// One call into the caller's buffer: returns the size that the system reports.
template <class Call>
DWORD SizedCall(const char16_t* name, Byte* buffer, DWORD size, Call&& call)
{
    if (!call(buffer, &size)) CheckCryptError(name);
    return size;
}

} // namespace

DWORD CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature, DWORD cToBeSigned,
                       const Byte* rgpbToBeSigned[], DWORD rgcbToBeSigned[], Byte* pbSignedBlob,
                       DWORD cbSignedBlob)
{
    auto fn = Crypt32<PFN_CryptSignMessage>(slotCryptSignMessage, u"CryptSignMessage");
    return SizedCall(u"CryptSignMessage", pbSignedBlob, cbSignedBlob, [&](Byte* out, DWORD* size) {
        return fn(pSignPara, fDetachedSignature, cToBeSigned, rgpbToBeSigned, rgcbToBeSigned, out, size);
    });
}

TKzCryptBuffer CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                                DWORD cToBeSigned, const Byte* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                DWORD& pcbSignedBlob)
{
    auto fn = Crypt32<PFN_CryptSignMessage>(slotCryptSignMessage, u"CryptSignMessage");
    return AllocatedTwoCall(u"CryptSignMessage", pcbSignedBlob, [&](Byte* out, DWORD* size) {
        return fn(pSignPara, fDetachedSignature, cToBeSigned, rgpbToBeSigned, rgcbToBeSigned, out, size);
    });
}

DWORD CryptSignMessageWithKey(PCRYPT_KEY_SIGN_MESSAGE_PARA pSignPara, const Byte* pbToBeSigned,
                              DWORD cbToBeSigned, Byte* pbSignedBlob, DWORD cbSignedBlob)
{
    auto fn = Crypt32<PFN_CryptSignMessageWithKey>(slotCryptSignMessageWithKey, u"CryptSignMessageWithKey");
    return SizedCall(u"CryptSignMessageWithKey", pbSignedBlob, cbSignedBlob, [&](Byte* out, DWORD* size) {
        return fn(pSignPara, pbToBeSigned, cbToBeSigned, out, size);
    });
}

TKzCryptBuffer CryptSignMessageWithKey(PCRYPT_KEY_SIGN_MESSAGE_PARA pSignPara, const Byte* pbToBeSigned,
                                       DWORD cbToBeSigned, DWORD& pcbSignedBlob)
{
    auto fn = Crypt32<PFN_CryptSignMessageWithKey>(slotCryptSignMessageWithKey, u"CryptSignMessageWithKey");
    return AllocatedTwoCall(u"CryptSignMessageWithKey", pcbSignedBlob, [&](Byte* out, DWORD* size) {
        return fn(pSignPara, pbToBeSigned, cbToBeSigned, out, size);
    });
}

DWORD CryptSignAndEncryptMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara,
                                 DWORD cRecipientCert, PCCERT_CONTEXT rgpRecipientCert[],
                                 const Byte* pbToBeSignedAndEncrypted, DWORD cbToBeSignedAndEncrypted,
                                 Byte* pbSignedAndEncryptedBlob, DWORD cbSignedAndEncryptedBlob)
{
    auto fn = Crypt32<PFN_CryptSignAndEncryptMessage>(slotCryptSignAndEncryptMessage,
                                                      u"CryptSignAndEncryptMessage");
    return SizedCall(u"CryptSignAndEncryptMessage", pbSignedAndEncryptedBlob, cbSignedAndEncryptedBlob,
                     [&](Byte* out, DWORD* size) {
                         return fn(pSignPara, pEncryptPara, cRecipientCert, rgpRecipientCert,
                                   pbToBeSignedAndEncrypted, cbToBeSignedAndEncrypted, out, size);
                     });
}

TKzCryptBuffer CryptSignAndEncryptMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara,
                                          PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                                          PCCERT_CONTEXT rgpRecipientCert[],
                                          const Byte* pbToBeSignedAndEncrypted,
                                          DWORD cbToBeSignedAndEncrypted, DWORD& pcbSignedAndEncryptedBlob)
{
    auto fn = Crypt32<PFN_CryptSignAndEncryptMessage>(slotCryptSignAndEncryptMessage,
                                                      u"CryptSignAndEncryptMessage");
    return AllocatedTwoCall(u"CryptSignAndEncryptMessage", pcbSignedAndEncryptedBlob,
                            [&](Byte* out, DWORD* size) {
                                return fn(pSignPara, pEncryptPara, cRecipientCert, rgpRecipientCert,
                                          pbToBeSignedAndEncrypted, cbToBeSignedAndEncrypted, out, size);
                            });
}

TKzCryptBuffer CryptDecryptAndVerifyMessageSignature(PCRYPT_DECRYPT_MESSAGE_PARA pDecryptPara,
                                                     PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara,
                                                     DWORD dwSignerIndex, const Byte* pbEncryptedBlob,
                                                     DWORD cbEncryptedBlob, DWORD& pcbDecrypted,
                                                     PCCERT_CONTEXT* ppXchgCert, PCCERT_CONTEXT* ppSignerCert)
{
    auto fn = Crypt32<PFN_CryptDecryptAndVerifyMessageSignature>(slotCryptDecryptAndVerifyMessageSignature,
                                                                 u"CryptDecryptAndVerifyMessageSignature");
    return AllocatedTwoCall(
        u"CryptDecryptAndVerifyMessageSignature", pcbDecrypted, [&](Byte* out, DWORD* size) {
            return fn(pDecryptPara, pVerifyPara, dwSignerIndex, pbEncryptedBlob, cbEncryptedBlob, out, size,
                      out ? ppXchgCert : nullptr, out ? ppSignerCert : nullptr);
        });
}

Integer CryptGetMessageSignerCount(DWORD dwMsgEncodingType, const Byte* pbSignedBlob, DWORD cbSignedBlob)
{
    auto fn = Crypt32<PFN_CryptGetMessageSignerCount>(slotCryptGetMessageSignerCount,
                                                      u"CryptGetMessageSignerCount");
    const std::int32_t count = fn(dwMsgEncodingType, pbSignedBlob, cbSignedBlob);
    if (count == -1) CheckCryptError(u"CryptGetMessageSignerCount");
    return count;
}

DWORD CryptVerifyMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
                                  const Byte* pbSignedBlob, DWORD cbSignedBlob, Byte* pbDecoded,
                                  DWORD cbDecoded, PCCERT_CONTEXT* ppSignerCert)
{
    auto fn = Crypt32<PFN_CryptVerifyMessageSignature>(slotCryptVerifyMessageSignature,
                                                       u"CryptVerifyMessageSignature");
    return SizedCall(u"CryptVerifyMessageSignature", pbDecoded, cbDecoded, [&](Byte* out, DWORD* size) {
        return fn(pVerifyPara, dwSignerIndex, pbSignedBlob, cbSignedBlob, out, size, ppSignerCert);
    });
}

TKzCryptBuffer CryptVerifyMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
                                           const Byte* pbSignedBlob, DWORD cbSignedBlob, DWORD& pcbDecoded,
                                           PCCERT_CONTEXT* ppSignerCert)
{
    auto fn = Crypt32<PFN_CryptVerifyMessageSignature>(slotCryptVerifyMessageSignature,
                                                       u"CryptVerifyMessageSignature");
    return AllocatedTwoCall(u"CryptVerifyMessageSignature", pcbDecoded, [&](Byte* out, DWORD* size) {
        return fn(pVerifyPara, dwSignerIndex, pbSignedBlob, cbSignedBlob, out, size,
                  out ? ppSignerCert : nullptr);
    });
}

bool CryptVerifyDetachedMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
                                         const Byte* pbDetachedSignBlob, DWORD cbDetachedSignBlob,
                                         DWORD cToBeSigned, const Byte* rgpbToBeSigned[],
                                         DWORD rgcbToBeSigned[], PCCERT_CONTEXT* ppSignerCert)
{
    auto fn = Crypt32<PFN_CryptVerifyDetachedMessageSignature>(slotCryptVerifyDetachedMessageSignature,
                                                               u"CryptVerifyDetachedMessageSignature");
    return fn(pVerifyPara, dwSignerIndex, pbDetachedSignBlob, cbDetachedSignBlob, cToBeSigned, rgpbToBeSigned,
              rgcbToBeSigned, ppSignerCert) != 0;
}

HCERTSTORE CryptGetMessageCertificates(DWORD dwMsgAndCertEncodingType, DWORD dwFlags,
                                       const Byte* pbSignedBlob, DWORD cbSignedBlob)
{
    auto fn = Crypt32<PFN_CryptGetMessageCertificates>(slotCryptGetMessageCertificates,
                                                       u"CryptGetMessageCertificates");
    HCERTSTORE store = fn(dwMsgAndCertEncodingType, 0, dwFlags, pbSignedBlob, cbSignedBlob);
    if (!store) CheckCryptError(u"CryptGetMessageCertificates");
    return store;
}

TKzCryptBuffer CryptEncryptMessage(PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                                   PCCERT_CONTEXT rgpRecipientCert[], const Byte* pbToBeEncrypted,
                                   DWORD cbToBeEncrypted, DWORD& pcbEncryptedBlob)
{
    auto fn = Crypt32<PFN_CryptEncryptMessage>(slotCryptEncryptMessage, u"CryptEncryptMessage");
    return AllocatedTwoCall(u"CryptEncryptMessage", pcbEncryptedBlob, [&](Byte* out, DWORD* size) {
        return fn(pEncryptPara, cRecipientCert, rgpRecipientCert, pbToBeEncrypted, cbToBeEncrypted, out,
                  size);
    });
}

DWORD CryptEncryptMessage(PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                          PCCERT_CONTEXT rgpRecipientCert[], const Byte* pbToBeEncrypted,
                          DWORD cbToBeEncrypted, Byte* pbEncryptedBlob, DWORD cbEncryptedBlob)
{
    auto fn = Crypt32<PFN_CryptEncryptMessage>(slotCryptEncryptMessage, u"CryptEncryptMessage");
    return SizedCall(u"CryptEncryptMessage", pbEncryptedBlob, cbEncryptedBlob, [&](Byte* out, DWORD* size) {
        return fn(pEncryptPara, cRecipientCert, rgpRecipientCert, pbToBeEncrypted, cbToBeEncrypted, out,
                  size);
    });
}

TKzCryptBuffer CryptDecryptMessage(PCRYPT_DECRYPT_MESSAGE_PARA pDecryptPara, const Byte* pbEncryptedBlob,
                                   DWORD cbEncryptedBlob, DWORD& pcbDecrypted, PCCERT_CONTEXT* ppXchgCert)
{
    auto fn = Crypt32<PFN_CryptDecryptMessage>(slotCryptDecryptMessage, u"CryptDecryptMessage");
    return AllocatedTwoCall(u"CryptDecryptMessage", pcbDecrypted, [&](Byte* out, DWORD* size) {
        return fn(pDecryptPara, pbEncryptedBlob, cbEncryptedBlob, out, size, out ? ppXchgCert : nullptr);
    });
}

DWORD CryptMsgCalculateEncodedLength(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                     const void* pvMsgEncodeInfo, LPCSTR pszInnerContentObjID, DWORD cbData)
{
    auto fn = Crypt32<PFN_CryptMsgCalculateEncodedLength>(slotCryptMsgCalculateEncodedLength,
                                                          u"CryptMsgCalculateEncodedLength");
    const DWORD length =
        fn(dwMsgEncodingType, dwFlags, dwMsgType, pvMsgEncodeInfo, pszInnerContentObjID, cbData);
    if (length == 0) CheckCryptError(u"CryptMsgCalculateEncodedLength");
    return length;
}

HCRYPTMSG CryptMsgOpenToEncode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                               const void* pvMsgEncodeInfo, LPCSTR pszInnerContentObjID,
                               PCMSG_STREAM_INFO pStreamInfo)
{
    auto fn = Crypt32<PFN_CryptMsgOpenToEncode>(slotCryptMsgOpenToEncode, u"CryptMsgOpenToEncode");
    HCRYPTMSG message =
        fn(dwMsgEncodingType, dwFlags, dwMsgType, pvMsgEncodeInfo, pszInnerContentObjID, pStreamInfo);
    if (!message) CheckCryptError(u"CryptMsgOpenToEncode");
    return message;
}

HCRYPTMSG CryptMsgOpenToDecode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                               PCMSG_STREAM_INFO pStreamInfo)
{
    auto fn = Crypt32<PFN_CryptMsgOpenToDecode>(slotCryptMsgOpenToDecode, u"CryptMsgOpenToDecode");
    HCRYPTMSG message = fn(dwMsgEncodingType, dwFlags, dwMsgType, 0, nullptr, pStreamInfo);
    if (!message) CheckCryptError(u"CryptMsgOpenToDecode");
    return message;
}

void CryptMsgClose(HCRYPTMSG hCryptMsg)
{
    auto fn = Crypt32<PFN_CryptMsgClose>(slotCryptMsgClose, u"CryptMsgClose");
    if (!fn(hCryptMsg)) CheckCryptError(u"CryptMsgClose");
}

void CryptMsgUpdate(HCRYPTMSG hCryptMsg, const Byte* pbData, DWORD cbData, BOOL fFinal)
{
    auto fn = Crypt32<PFN_CryptMsgUpdate>(slotCryptMsgUpdate, u"CryptMsgUpdate");
    if (!fn(hCryptMsg, pbData, cbData, fFinal)) CheckCryptError(u"CryptMsgUpdate");
}

TKzCryptBuffer CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, DWORD& pcbData,
                                bool ARaiseError)
{
    auto fn = Crypt32<PFN_CryptMsgGetParam>(slotCryptMsgGetParam, u"CryptMsgGetParam");
    auto call = [&](Byte* out, DWORD* size) { return fn(hCryptMsg, dwParamType, dwIndex, out, size); };
    if (ARaiseError) return AllocatedTwoCall(u"CryptMsgGetParam", pcbData, call);
    pcbData = 0;
    if (!call(nullptr, &pcbData)) {
        pcbData = 0;
        return nullptr;
    }
    TKzCryptBuffer value(new Byte[pcbData ? pcbData : 1]());
    if (!call(value.get(), &pcbData)) {
        pcbData = 0;
        return nullptr;
    }
    return value;
}

DWORD CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData, DWORD cbData)
{
    auto fn = Crypt32<PFN_CryptMsgGetParam>(slotCryptMsgGetParam, u"CryptMsgGetParam");
    return SizedCall(u"CryptMsgGetParam", static_cast<Byte*>(pvData), cbData,
                     [&](Byte* out, DWORD* size) { return fn(hCryptMsg, dwParamType, dwIndex, out, size); });
}

void CryptMsgControl(HCRYPTMSG hCryptMsg, DWORD dwFlags, DWORD dwCtrlType, const void* pvCtrlPara)
{
    auto fn = Crypt32<PFN_CryptMsgControl>(slotCryptMsgControl, u"CryptMsgControl");
    if (!fn(hCryptMsg, dwFlags, dwCtrlType, pvCtrlPara)) CheckCryptError(u"CryptMsgControl");
}

} // namespace kz
