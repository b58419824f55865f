#pragma once
// Basic types shared by the whole layer and the suite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
// A Windows DLL built here exports every global symbol, so that its classes, their tables and templates
// reach the host as they do on ELF systems.
#define KZ_EXPORT
#else
#define KZ_EXPORT __attribute__((visibility("default")))
#endif

// The calling convention of the system's exported functions: stdcall on 32-bit x86.
#if defined(__i386__)
#define KZ_WINAPI __attribute__((stdcall))
#else
#define KZ_WINAPI
#endif

namespace kz {

using Byte = std::uint8_t;
using Word = std::uint16_t;
using LongWord = std::uint32_t;
using Cardinal = std::uint32_t;
using Integer = std::int32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using NativeInt = std::intptr_t;
using NativeUInt = std::uintptr_t;
using Char = char16_t;

/// The one text type: UTF-16 code units.
using String = std::u16string;
/// 8-bit text: UTF-8 on this platform.
using AnsiString = std::string;
/// A plain byte array.
using TBytes = std::vector<Byte>;

} // namespace kz
