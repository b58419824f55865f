#pragma once
// Serial numbers, subject texts and alternate names of the certificates and requests that both
// certificate families create.
#include <kz/rtl/Rtl.h>

#include <utility>
#include <vector>

namespace kz::certcommon {

/// A serial number as a certificate-information record keeps it, least significant byte first:
/// upper-case hexadecimal of at least two digits, made even; a positive number whose top bit is set
/// gets a zero byte in front so that it does not read as negative.
TBytes SerialNumberBytes(Int64 ASerialNumber);

/// The encoded alternate-name extension value of entries separated by ";": an entry that starts with
/// a digit and reads as an IPv4 address becomes an IP address, every other a DNS name. Empty entries
/// are left out; with no entry at all the result is empty and no extension is to be written.
TBytes EncodeAlternateNames(const String& ANames);

/// One Name=Value part of a subject.
using TNamePart = std::pair<String, String>;

/// The X.500 text of the parts, each as Name="Value" (both trimmed), joined by ", ". A double
/// quote in a value is doubled, so the value cannot end its quotes early. With
/// `AUniqueIdentifierAsOID` a part whose untrimmed name is "X500UniqueIdentifier" (in any case)
/// is written under its object identifier 2.5.4.45, as certificate requests carry it.
String SubjectText(const std::vector<TNamePart>& AParts, bool AUniqueIdentifierAsOID);

} // namespace kz::certcommon
