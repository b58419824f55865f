#pragma once
// Decoded certificates: the system's CERT_INFO record laid out over memory that lives as long as the record,
// and the conversions between encoded X.500 names and their text forms.

#include "StorageKeys.h"
#include "WinCert.h"

#include <openssl/types.h>

#include <ctime>
#include <deque>
#include <memory>
#include <string>

namespace kz::cng::cert {

using ksp::Bytes;

/// Thrown inside this library only; the exported functions turn it into the thread's last error.
struct Error
{
    DWORD code;
};

[[noreturn]] void Fail(DWORD code);
void Require(bool condition, DWORD code);

/// Memory whose addresses never move, for records whose pointers refer to it. Given a buffer, the arena
/// lays its pieces out one after another in it (the buffer must hold what a run without one counted in
/// `Used`); without one it allocates each piece.
class Arena
{
public:
    Arena() = default;
    Arena(uint8_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    /// The bytes the pieces take, with the padding that keeps each piece aligned.
    std::size_t Used() const { return used_; }
    /// The first piece: the record that a decoder lays out first.
    uint8_t* First() const
    {
        return buffer_ != nullptr ? buffer_ : pieces_.empty() ? nullptr : pieces_.front().get();
    }
    uint8_t* Copy(const void* data, std::size_t size);
    char* Text(const std::string& text);
    template <class T>
    T* Make(std::size_t count = 1)
    {
        return reinterpret_cast<T*>(Zeroed(sizeof(T) * count));
    }
    uint8_t* Zeroed(std::size_t size);

private:
    std::deque<std::unique_ptr<uint8_t[]>> pieces_;
    uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

/// A certificate decoded from DER into a CERT_INFO record that points into the certificate's own arena.
/// Fails with CRYPT_E_ASN1_BADTAG when the bytes are not one whole certificate.
struct DecodedCertificate
{
    Bytes encoded;
    Arena arena;
    CERT_INFO* info = nullptr;
    /// The engine's reading of `encoded`, made once by the chain builder under the store lock; null when
    /// the engine cannot read it.
    mutable std::shared_ptr<X509> engine;
    mutable bool engineRead = false;
};
std::unique_ptr<DecodedCertificate> DecodeCertificate(const uint8_t* data, std::size_t size);
/// Fills `info` from the DER of a TBSCertificate, with every pointer into `arena`; false when malformed.
bool DecodeToBeSigned(std::span<const uint8_t> tbs, Arena& arena, CERT_INFO& info);

/// A FILETIME for seconds since 1970, and back.
FILETIME FileTimeOf(int64_t unixSeconds);
int64_t UnixSecondsOf(const FILETIME& time);
/// A UTC calendar time (year, month, day, hour, minute, second of `tm`) as seconds since 1970, and back.
/// Unlike timegm and gmtime they hold past 2038 where time_t has 32 bits.
int64_t UnixSecondsOf(const std::tm& utc);
std::tm CalendarTimeOf(int64_t unixSeconds);

/// The text form of an encoded name (CertNameToStr's string types and flags).
std::u16string NameToString(std::span<const uint8_t> name, DWORD strType);
/// The encoding of a name's text form (CertStrToName's string types and flags). `errorAt` receives the
/// offset of the first character that could not be read.
Bytes StringToName(std::u16string_view text, DWORD strType, std::size_t& errorAt);
/// True when two encoded names are one name under the comparison rules of RFC 5280 (7.1): attribute values
/// compared without regard to case, with insignificant white space folded and whatever their string
/// type. Names the engine cannot read are equal only byte for byte.
bool SameName(const CERT_NAME_BLOB& a, const CERT_NAME_BLOB& b);
/// The value of the first attribute of `oid` in an encoded name, or empty.
std::u16string NameAttribute(std::span<const uint8_t> name, const char* oid);

} // namespace kz::cng::cert
