// The binary value reader: the first byte picks the reader's buffer size, the rest is read value by value
// (lists walked into) until it ends or fails. The reader must never stand past the data, must leave the
// stream right after the last value once flushed, and what it read must write and read back the same.
#include <cstddef>
#include <kz/rtl/Filers.h>
#include <kz/rtl/Strings.h>

#include <cstdlib>
#include <variant>

namespace {

using namespace kz;

constexpr int kDeepest = 64;
constexpr std::size_t kMostValues = 4096;

struct ListBegin
{
    bool operator==(const ListBegin&) const = default;
};
struct ListEnd
{
    bool operator==(const ListEnd&) const = default;
};
using Value = std::variant<Int64, bool, String, ListBegin, ListEnd>;

/// Reads one value into `out`; false at a value type that the walk does not take.
bool ReadOne(TReader& reader, std::vector<Value>& out, int& depth)
{
    switch (reader.NextValue()) {
    case TValueType::vaList:
        if (depth == kDeepest) return false;
        reader.ReadListBegin();
        ++depth;
        out.emplace_back(ListBegin{});
        return true;
    case TValueType::vaNull:
        if (depth == 0) return false;
        reader.ReadListEnd();
        --depth;
        out.emplace_back(ListEnd{});
        return true;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
        out.emplace_back(static_cast<Int64>(reader.ReadInteger()));
        return true;
    case TValueType::vaInt64:
        out.emplace_back(reader.ReadInt64());
        return true;
    case TValueType::vaFalse:
    case TValueType::vaTrue:
        out.emplace_back(reader.ReadBoolean());
        return true;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString:
        out.emplace_back(reader.ReadString());
        return true;
    default:
        return false;
    }
}

std::vector<Value> ReadAll(TStream& stream, Integer bufferSize, bool& failed)
{
    std::vector<Value> values;
    TReader reader(stream, bufferSize);
    int depth = 0;
    Int64 last = reader.GetPosition();
    failed = false;
    try {
        while (values.size() < kMostValues && last < stream.GetSize() && ReadOne(reader, values, depth)) {
            const Int64 at = reader.GetPosition();
            if (at <= last || at > stream.GetSize()) std::abort();
            last = at;
        }
    } catch (const EReadError&) {
        failed = true;
        return values;
    }
    reader.FlushBuffer();
    if (stream.GetPosition() != last) std::abort(); // flushing stands right after the last value
    return values;
}

/// True when every text is valid UTF-16, so that UTF-8 can carry it unchanged.
bool Representable(const std::vector<Value>& values)
{
    for (const Value& v : values)
        if (const String* s = std::get_if<String>(&v); s != nullptr && FromUtf8(ToUtf8(*s)) != *s)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const Integer bufferSize = 1 + data[0] % 64;
    TBytesStream stream(TBytes(data + 1, data + size));
    bool failed = false;
    const std::vector<Value> values = ReadAll(stream, bufferSize, failed);
    if (values.empty() || !Representable(values)) return 0;

    TBytesStream written;
    {
        TWriter writer(written, bufferSize);
        for (const Value& v : values) {
            if (const Int64* n = std::get_if<Int64>(&v))
                writer.WriteInteger(*n);
            else if (const bool* b = std::get_if<bool>(&v))
                writer.WriteBoolean(*b);
            else if (const String* s = std::get_if<String>(&v))
                writer.WriteString(*s);
            else if (std::holds_alternative<ListBegin>(v))
                writer.WriteListBegin();
            else
                writer.WriteListEnd();
        }
        writer.FlushBuffer();
    }
    written.SetPosition(0);
    const std::vector<Value> again = ReadAll(written, bufferSize, failed);
    if (failed || again != values) std::abort();
    return 0;
}
