// The recipients of a decoded message as certificate information.
#include "../uKzNCrypt/CertRecords.h"

namespace kz {

Ref<IKzCertificateInfo> TKzCryptMessage::GetRecipientCertInfo(Integer AIndex) const
{
    const Integer type = GetMessageType();
    // Only the two enveloped types carry recipients, so the type is settled before the recipient
    // is asked for.
    if (type != CMSG_ENVELOPED && type != CMSG_SIGNED_AND_ENVELOPED)
        throw Exception(u"Not an enveloped message");
    DWORD size = 0;
    TKzCryptBuffer info = CryptMsgGetParam(FCRYPTMSG->GetCryptMsg(), CMSG_RECIPIENT_INFO_PARAM,
                                           static_cast<DWORD>(AIndex), size, true);
    // The fixed part must be there in full before its pointer fields are touched.
    KZ_ASSERT(size >= sizeof(TCERT_INFO), u"No recipient information");
    TKzBytes record = TKzBytes::Create(info.get(), size);
    // A CERT_INFO from the system points into the buffer it came in. The pointers in the record
    // must be moved to the record's own buffer, because info is released on return.
    cng::RebaseCertInfo(info.get(), size, record.GetBuffer());
    return Ref<IKzCertificateInfo>(new cng::TKzCertificateInfo(record));
}

} // namespace kz
