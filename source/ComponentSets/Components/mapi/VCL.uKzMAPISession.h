#pragma once
// The MAPI session component of the classic (VCL) face, its logon and logoff options, the
// singleton session of a thread and the MAPI stream classes.
#include <kz/base/Com.h>
#include <kz/mail/MailCore.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/Streams.h>

#include <functional>
#include <memory>

namespace kz::vcl {

using TNotifyEvent = TEvent<void(TObject* sender)>;

#include "shared/SessionBody.h"

} // namespace kz::vcl
