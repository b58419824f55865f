#pragma once
// Serial numbers and alternate names of the certificates that both certificate families create.
#include <kz/rtl/Rtl.h>

namespace kz::certcommon {

/// A serial number as a certificate-information record keeps it, least significant byte first:
/// upper-case hexadecimal of at least two digits, made even; a positive number whose top bit is set
/// gets a zero byte in front so that it does not read as negative.
TBytes SerialNumberBytes(Int64 ASerialNumber);

/// The encoded alternate-name extension value of entries separated by ";": an entry that starts with
/// a digit and reads as an IPv4 address becomes an IP address, every other a DNS name.
TBytes EncodeAlternateNames(const String& ANames);

} // namespace kz::certcommon
