#pragma once
// Outlook's send/receive for MAPI sessions of the FireMonkey face.
#include "FMX.uKzMAPISession.h"
#include "shared/Outlook.h"

namespace kz::fmx {

using mapi::KzSyncObjectEventIID;
using mapi::TKzSyncObjectState;
using TKzOutlookSyncObject = mapi::TKzOutlookSyncObjectT<TFmxMailFace>;
using TKzOutlookSyncObjects = mapi::TKzOutlookSyncObjectsT<TFmxMailFace>;
using TKzSyncObjectEvent = mapi::TKzSyncObjectEventT<TFmxMailFace>;
using TKzSyncObjectProgress = mapi::TKzSyncObjectProgressT<TFmxMailFace>;
using TKzSyncObjectOnError = mapi::TKzSyncObjectOnErrorT<TFmxMailFace>;

/// The clock of the blocking flush's silence limit; tests replace it (nullptr: the system's).
KZ_EXPORT void KzSetOutlookSyncClock(std::function<TDateTime()> clock);
/// Runs Outlook's send/receive for a session; a blocking run waits and raises an unhandled error.
KZ_EXPORT void OutlookFlushQueus(IKzMAPISession* session, bool blocking);

} // namespace kz::fmx

extern template class kz::mapi::TKzOutlookSyncObjectT<kz::fmx::TFmxMailFace>;
extern template class kz::mapi::TKzOutlookSyncObjectsT<kz::fmx::TFmxMailFace>;
