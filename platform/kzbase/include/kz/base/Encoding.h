#pragma once
// Text encodings of bytes, code-page conversion and byte-order marks.
#include <kz/base/Bytes.h>

namespace kz {

/// How bytes are written as text. Stored as one byte.
enum class TKzBinEncoding : Byte
{
    beBase64 = 0,     ///< Base64 on one line
    beHex = 1,        ///< upper-case hexadecimal, two digits a byte, no separators
    beBase64Lines = 2 ///< Base64 in lines of 76 characters separated by CR LF
};

/// Raised when text cannot be decoded in the encoding asked for.
class KZ_EXPORT EKzEncodingError : public EEncodingError
{
public:
    using EEncodingError::EEncodingError;
};

/// One text encoding of bytes. The shared instances belong to TKzNetEncoding; never free them.
class KZ_EXPORT TKzNetEncoder
{
public:
    virtual ~TKzNetEncoder();
    /// Bytes to text.
    virtual String EncodeBytesToString(const void* data, std::size_t size) const = 0;
    String EncodeBytesToString(const TBytes& b) const { return EncodeBytesToString(b.data(), b.size()); }
    /// Text to bytes; raises EKzEncodingError for text that is not of this encoding.
    virtual TBytes DecodeStringToBytes(const String& text) const = 0;
    /// The UTF-8 bytes of `text`, encoded.
    String Encode(const String& text) const;
    /// Decodes and reads the bytes as UTF-8 (strictly).
    String Decode(const String& text) const;
    /// 8-bit forms: the bytes of `data` as they stand, and the encoded text as 8-bit.
    std::string EncodeA(const std::string& data) const;
    std::string DecodeA(const std::string& text) const;
    /// Streams from the source's position to its end; returns the bytes written.
    Int64 Encode(TStream& source, TStream& dest) const;
    Int64 Decode(TStream& source, TStream& dest) const;
};

/// The shared encoders.
class KZ_EXPORT TKzNetEncoding
{
public:
    static const TKzNetEncoder& GetEncoding(TKzBinEncoding encoding);
    /// Base64 without line breaks.
    static const TKzNetEncoder& Base64Ex();
    static const TKzNetEncoder& Hex();
};

/// The UTF-8 byte-order mark.
KZ_EXPORT extern const Byte cKzUTF8[3];

/// Conversion between UTF-16 text and 8-bit text of a code page (0 ANSI, which is UTF-8 here;
/// 65001 UTF-8; 1200 UTF-16LE; 20127 ASCII; 28591 Latin-1).
class KZ_EXPORT TKzEncoding
{
public:
    static std::string ConvertW(const String& text, LongWord codePage);
    /// Raises EKzEncodingError for bytes not valid in the code page.
    static String ConvertA(const std::string& text, LongWord codePage);
};

/// Strict UTF-8 to UTF-16; a leading byte-order mark is skipped.
KZ_EXPORT String KzUTF8Decode(const std::string& text);

/// Looks for a byte-order mark at the stream's position: 1200 (UTF-16LE) or 65001 (UTF-8), with
/// the position left after the mark; 0 with the position unchanged when there is none.
KZ_EXPORT LongWord KzGetCodePage(TStream& s);

} // namespace kz
