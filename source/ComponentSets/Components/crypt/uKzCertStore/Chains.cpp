/*
 * Builds certificate chains and opens encoded cryptographic messages to learn their type and
 * recipients. A chain object holds a system chain context from its constructor to its destructor
 * and translates the raw status bits into flag sets. A message is fed to the decoder whole, in the
 * constructor, and later queries read parameters from the open handle. The stream and text forms
 * of GetCryptMessage reduce their input to bytes and end in that same constructor.
 */
#include "../uKzCertStore.h"
#include "MessageData.h"
#include "SysCert.h"

#include <kz/base/Utils.h>

namespace kz::capi {

namespace {

constexpr HCERTCHAINENGINE HCCE_CURRENT_USER = nullptr;
// Not constexpr, because a reinterpret_cast is not allowed in a constant expression.
const HCERTCHAINENGINE HCCE_LOCAL_MACHINE = reinterpret_cast<HCERTCHAINENGINE>(1);
// Indexed by the TKzChainRevocationCheck value, so the order must follow that enumeration, and its
// values must stay within 0 to 3.
constexpr DWORD kRevocationFlags[] = {0, 0x10000000, 0x20000000, 0x40000000};

// Pairs a system status bit with a flag; Member is a byte so that one type serves both
// enumerations.
struct TTrustBit
{
    LongWord Bit;
    Byte Member;
};

constexpr TTrustBit kErrorBits[] = {
    {0x1, cteIS_NOT_TIME_VALID},
    {0x4, cteIS_REVOKED},
    {0x8, cteIS_NOT_SIGNATURE_VALID},
    {0x10, cteIS_NOT_VALID_FOR_USAGE},
    {0x20, cteIS_UNTRUSTED_ROOT},
    {0x40, cteREVOCATION_STATUS_UNKNOWN},
    {0x80, cteIS_CYCLIC},
    {0x100, cteINVALID_EXTENSION},
    {0x200, cteINVALID_POLICY_CONSTRAINTS},
    {0x400, cteINVALID_BASIC_CONSTRAINTS},
    {0x800, cteINVALID_NAME_CONSTRAINTS},
    {0x1000, cteHAS_NOT_SUPPORTED_NAME_CONSTRAINT},
    {0x2000, cteHAS_NOT_DEFINED_NAME_CONSTRAINT},
    {0x4000, cteHAS_NOT_PERMITTED_NAME_CONSTRAINT},
    {0x8000, cteHAS_EXCLUDED_NAME_CONSTRAINT},
    {0x1000000, cteIS_OFFLINE_REVOCATION},
    {0x2000000, cteNO_ISSUANCE_CHAIN_POLICY},
    {0x4000000, cteIS_EXPLICIT_DISTRUST},
    {0x8000000, cteHAS_NOT_SUPPORTED_CRITICAL_EXT},
    {0x100000, cteHAS_WEAK_SIGNATURE},
};

constexpr TTrustBit kInfoBits[] = {
    {0x1, ctiHAS_EXACT_MATCH_ISSUER},       {0x2, ctiHAS_KEY_MATCH_ISSUER},
    {0x4, ctiHAS_NAME_MATCH_ISSUER},        {0x8, ctiIS_SELF_SIGNED},
    {0x100, ctiHAS_PREFERRED_ISSUER},       {0x200, ctiHAS_ISSUANCE_CHAIN_POLICY},
    {0x400, ctiHAS_VALID_NAME_CONSTRAINTS}, {0x800, ctiIS_PEER_TRUSTED},
    {0x1000, ctiHAS_CRL_VALIDITY_EXTENDED}, {0x2000, ctiIS_FROM_EXCLUSIVE_TRUST_STORE},
    {0x10000, ctiIS_COMPLEX_CHAIN},         {0x4000, ctiIS_CA_TRUSTED},
};

PCCERT_CHAIN_CONTEXT Chain(const void* AChain)
{
    return static_cast<PCCERT_CHAIN_CONTEXT>(AChain);
}

} // namespace

// The tables are scanned in full, so row order is free. An error status of 0x21 gives
// cteIS_NOT_TIME_VALID and cteIS_UNTRUSTED_ROOT. Bits without a row are dropped, yet cteNO_ERROR
// needs the whole word to be 0, so unlisted bits alone give an empty set and not success.
TKzCertTrustStatus KzMapTrustStatus(LongWord AErrorStatus, LongWord AInfoStatus)
{
    TKzCertTrustStatus status;
    if (AErrorStatus == 0) status.ErrorStatus.Include(cteNO_ERROR);
    for (const TTrustBit& b : kErrorBits)
        if (AErrorStatus & b.Bit)
            status.ErrorStatus.Include(static_cast<TKzCertTrustErrorStatusFlag>(b.Member));
    for (const TTrustBit& b : kInfoBits)
        if (AInfoStatus & b.Bit) status.InfoStatus.Include(static_cast<TKzCertTrustInfoStatusFlag>(b.Member));
    return status;
}

// ---- chains

TKzCertificateChain::TKzCertificateChain(TKzCertificate* ACert,
                                         const TKzChainRevocationCheck ARevocationCheck,
                                         const TKzChainEngine AChainEngine)
{
    // Built from the encoded bytes, so a certificate without a store can have a chain too.
    sys::TContextHolder context(ACert->GetContext(false));
    if (!context) throw Exception(u"Failed to calculate the certificate context!");
    HCERTCHAINENGINE engine = AChainEngine == ceLocalMachine ? HCCE_LOCAL_MACHINE : HCCE_CURRENT_USER;
    // The certificate's own store joins the search, so issuers kept beside it can be found.
    HCERTSTORE additional = ACert->GetStore() ? ACert->GetStore()->GetCERTSTORE() : nullptr;
    TCERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    FCertChain = CertGetCertificateChain(engine, context.get(), nullptr, additional, &para,
                                         kRevocationFlags[ARevocationCheck]);
}

TKzCertificateChain::~TKzCertificateChain()
{
    if (FCertChain) CertFreeCertificateChain(Chain(FCertChain));
}

Integer TKzCertificateChain::Count()
{
    // Counts the simple chains in the context, not the certificates in them.
    return static_cast<Integer>(Chain(FCertChain)->cChain);
}

TKzCertTrustStatus TKzCertificateChain::GetTrustStatus()
{
    const TCERT_TRUST_STATUS& trust = Chain(FCertChain)->TrustStatus;
    return KzMapTrustStatus(trust.dwErrorStatus, trust.dwInfoStatus);
}

Ref<IKzCertificateChain> TKzCertificate::GetCertificateChain(const TKzChainRevocationCheck ARevocationCheck,
                                                             const TKzChainEngine AChainEngine)
{
    return MakeRef<TKzCertificateChain>(this, ARevocationCheck, AChainEngine);
}

// ---- decoded messages

TKzCryptMessage::TKzCryptMessage(const void* AMsgData, LongWord AMsgDataSize)
{
    FCRYPTMSG = CryptMsgOpenToDecode(kCertMsgEncoding, 0, 0, nullptr);
    try {
        // The final argument marks this as the last piece, so the message has to be complete.
        CryptMsgUpdate(FCRYPTMSG, static_cast<const Byte*>(AMsgData), AMsgDataSize, true);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        CryptMsgClose(FCRYPTMSG);
        throw;
    }
}

TKzCryptMessage::~TKzCryptMessage()
{
    if (FCRYPTMSG) CryptMsgClose(FCRYPTMSG);
}

namespace {

DWORD ReadWord(HCRYPTMSG AMsg, DWORD AParam)
{
    DWORD value = 0;
    CryptMsgGetParam(AMsg, AParam, 0, &value, sizeof(value));
    return value;
}

} // namespace

TKzCryptMessageType TKzCryptMessage::GetMessageType()
{
    return static_cast<TKzCryptMessageType>(ReadWord(FCRYPTMSG, CMSG_TYPE_PARAM) & 0xFF);
}

LongWord TKzCryptMessage::RecipientCount()
{
    return ReadWord(FCRYPTMSG, CMSG_RECIPIENT_COUNT_PARAM);
}

Ref<IKzCertInfo> TKzCryptMessage::GetRecipientCertInfo(Integer idx)
{
    TKzCryptMessageType type = GetMessageType();
    if (type != mtEnveloped && type != mtSignedAndEnveloped) throw Exception(u"Not an enveloped message");
    DWORD size = 0;
    TKzCryptBuffer info =
        CryptMsgGetParam(FCRYPTMSG, CMSG_RECIPIENT_INFO_PARAM, static_cast<DWORD>(idx), size, true);
    // Made without a store, so it can be reference counted. Its constructor copies serial number
    // and issuer before the info buffer is released.
    return Ref<IKzCertInfo>(new TKzCertificate(reinterpret_cast<const TCERT_INFO*>(info.get())));
}

Ref<IKzCryptMessage> GetCryptMessage(const void* AMsgData, LongWord AMsgDataSize)
{
    return MakeRef<TKzCryptMessage>(AMsgData, AMsgDataSize);
}

Ref<IKzCryptMessage> GetCryptMessage(TStream& AStream)
{
    TKzReadBuffer data;
    KzStreamToReadBuf(AStream, data);
    return GetCryptMessage(data.Data, static_cast<LongWord>(data.Size));
}

Ref<IKzCryptMessage> GetCryptMessage(const AnsiString& AMsgData, TKzBinEncoding AEncoding)
{
    // Line breaks are removed first, so wrapped text decodes like a single line.
    TBytes bytes = detail::DecodeText(detail::WithoutCrLf(AMsgData), AEncoding);
    return GetCryptMessage(bytes.data(), static_cast<LongWord>(bytes.size()));
}

} // namespace kz::capi
