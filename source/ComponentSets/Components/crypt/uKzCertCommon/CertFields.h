#pragma once
// Fields that both certificate families fill in the same way when they make certificates and
// requests: serial numbers, subject texts and alternate names.
#include <kz/rtl/Rtl.h>

#include <array>
#include <utility>
#include <vector>

namespace kz::certcommon {

/// The serial number as the bytes of a CryptoAPI integer field, least significant first: the
/// upper-case hexadecimal digits (at least two, a "0" in front of an odd count) taken in pairs.
/// A negative number gives the eight bytes of its two's complement. A positive number whose top
/// byte has its high bit set gets a further zero byte, so that it stays positive once encoded.
TBytes SerialNumberBytes(Int64 ASerialNumber);

/// One Name=Value part of a subject.
using TNamePart = std::pair<String, String>;

/// The X.500 text of the parts, each as Name="Value" (both trimmed), joined by ", ". A double
/// quote in a value is doubled, so the value cannot end its quotes early. With
/// `AUniqueIdentifierAsOID` a part whose untrimmed name is "X500UniqueIdentifier" (in any case)
/// is written under its object identifier 2.5.4.45, as certificate requests carry it.
String SubjectText(const std::vector<TNamePart>& AParts, bool AUniqueIdentifierAsOID);

/// An alternate name: a DNS name, or an IPv4 address in written byte order.
struct TAlternateName
{
    bool IsAddress = false;
    String DnsName;
    std::array<Byte, 4> Address{};
};

/// True when `AText` is four dot-separated whole numbers from 0 to 255 (as the run-time library's
/// integer conversion reads them); `AAddress` then holds them in order.
bool ParseIPv4(const String& AText, std::array<Byte, 4>& AAddress);

/// The entries of a ";"-separated list, trimmed, empty ones dropped: an entry that starts with a
/// decimal digit and is a dotted IPv4 address becomes an address, every other one a DNS name.
std::vector<TAlternateName> ParseAlternateNames(const String& AText);

} // namespace kz::certcommon
