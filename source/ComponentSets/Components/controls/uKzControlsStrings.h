#pragma once
// The string table of the control libraries: user-facing texts by their identifiers.
#include <kz/rtl/Exceptions.h>

namespace kz {

constexpr Word SMessageBoxTimeOutWId = 65520; // the boxes' SMessageBoxTimeOutW
constexpr Word SNoFileWithName = 65522;
constexpr Word SMimeTypeNotSupported = 65523;
constexpr Word SUnknownMimeType = 65524;
constexpr Word SUnknownImgType = 65525;
constexpr Word SImgTypeNotSupported = 65526;
constexpr Word SCancel = 65527;
constexpr Word SBusy = 65528;
constexpr Word SChange = 65529;
constexpr Word SCalculate = 65530;
constexpr Word SCopy = 65531;
constexpr Word SDelete = 65532;
constexpr Word SCreate = 65533;
constexpr Word SProcess = 65534;

/// The text of a string-table entry; empty for an identifier the table does not hold.
String KzLoadResString(Word id);

} // namespace kz
