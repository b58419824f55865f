#pragma once
// Outlook's send/receive for MAPI sessions of the classic (VCL) face.
#include <kz/desktop/Messages.h>
#include <kz/mail/MailCore.h>
#include <kz/rtl/Classes.h>
#include <kz/rtl/DateTime.h>

#include <functional>
#include <memory>

namespace kz::vcl {

#include "shared/OutlookBody.h"

} // namespace kz::vcl
