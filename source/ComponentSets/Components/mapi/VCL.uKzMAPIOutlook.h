#pragma once
// Outlook's send/receive for MAPI sessions of the classic (VCL) face.
#include "VCL.uKzMAPISession.h"
#include "shared/Outlook.h"

namespace kz::vcl {

using mapi::KzSyncObjectEventIID;
using mapi::TKzSyncObjectState;
using TKzOutlookSyncObject = mapi::TKzOutlookSyncObjectT<TVclMailFace>;
using TKzOutlookSyncObjects = mapi::TKzOutlookSyncObjectsT<TVclMailFace>;
using TKzSyncObjectEvent = mapi::TKzSyncObjectEventT<TVclMailFace>;
using TKzSyncObjectProgress = mapi::TKzSyncObjectProgressT<TVclMailFace>;
using TKzSyncObjectOnError = mapi::TKzSyncObjectOnErrorT<TVclMailFace>;

/// The clock of the blocking flush's silence limit; tests replace it (nullptr: the system's).
KZ_EXPORT void KzSetOutlookSyncClock(std::function<TDateTime()> clock);
/// Runs Outlook's send/receive for a session; a blocking run waits and raises an unhandled error.
KZ_EXPORT void OutlookFlushQueus(IKzMAPISession* session, bool blocking);

} // namespace kz::vcl

extern template class kz::mapi::TKzOutlookSyncObjectT<kz::vcl::TVclMailFace>;
extern template class kz::mapi::TKzOutlookSyncObjectsT<kz::vcl::TVclMailFace>;
