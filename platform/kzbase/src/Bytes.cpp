/*
 * Holds bytes in vectors whose allocator passes each block through the wipe routine before freeing
 * it, so growth wipes the old block too. The factories copy their input in, the copy methods move
 * bytes between buffer, raw memory and streams, and text forms are delegated to the shared
 * encoders or the text conversion routines. A second, reference-counted class offers the same
 * storage behind an interface. Bad indexes and ranges raise a list index error before memory is
 * touched.
 */
#include <kz/base/Encoding.h>

#include <atomic>
#include <cstring>
#include <string.h>

namespace kz {

void KzWipeMemory(void* p, std::size_t n)
{
#if defined(_WIN32)
    // A memset called through a volatile pointer cannot be dropped either; Windows has no explicit_bzero.
    static void* (*const volatile wipe)(void*, int, std::size_t) = std::memset;
    if (p && n) wipe(p, 0, n);
#else
    // explicit_bzero is never dropped by the compiler, although the memory is about to be freed.
    if (p && n) explicit_bzero(p, n);
#endif
}

TKzBytes TKzBytes::Create(std::size_t size)
{
    TKzBytes b;
    b.FData.resize(size);
    return b;
}

TKzBytes TKzBytes::Create(const void* buffer, std::size_t size)
{
    TKzBytes b;
    // For size 0 the pointer is never used, so null is accepted with it.
    if (size > 0) {
        auto* p = static_cast<const Byte*>(buffer);
        b.FData.assign(p, p + size);
    }
    return b;
}

TKzBytes TKzBytes::Create(const String& text, bool utf8)
{
    if (utf8) {
        std::string u = ToUtf8(text);
        return Create(u.data(), u.size());
    }
    TBytes w = EncodeText(text, 1200);
    return Create(w.data(), w.size());
}

Byte TKzBytes::GetByte(std::size_t i) const
{
    if (i >= FData.size()) RaiseListIndexError(static_cast<Int64>(i));
    return FData[i];
}

void TKzBytes::SetByte(std::size_t i, Byte b)
{
    if (i >= FData.size()) RaiseListIndexError(static_cast<Int64>(i));
    FData[i] = b;
}

void TKzBytes::CopyFrom(const TBytes& b)
{
    FData.assign(b.begin(), b.end());
}

void TKzBytes::CopyFrom(const TKzBytes& b)
{
    if (this != &b) FData = b.FData;
}

Int64 TKzBytes::CopyFrom(TStream& s, Int64 position, Int64 count)
{
    // A negative position reads on from where the stream stands; the default of 0 rewinds it
    // first.
    if (position >= 0) s.SetPosition(position);
    Int64 left = s.GetSize() - s.GetPosition();
    Int64 n = count < 0 ? left : std::min(count, left);
    // With 10 bytes in the stream, position 8 and count 5, left is 2 and 2 bytes are read. A
    // position past the end makes n negative, which is clamped to an empty buffer.
    FData.resize(static_cast<std::size_t>(std::max<Int64>(n, 0)));
    Int64 got = n > 0 ? s.ReadFully(FData.data(), n) : 0;
    // A read may deliver less than asked; trimming keeps the size equal to the returned count.
    FData.resize(static_cast<std::size_t>(got));
    return got;
}

void TKzBytes::CopyTo(void* dest, std::size_t offset, Int64 count) const
{
    // Must come first: the subtractions below would wrap for a larger offset. An offset equal to
    // the size is valid and leaves nothing to copy.
    if (offset > FData.size()) RaiseListIndexError(static_cast<Int64>(offset));
    std::size_t n = count < 0 ? FData.size() - offset : static_cast<std::size_t>(count);
    if (n > FData.size() - offset) RaiseListIndexError(static_cast<Int64>(offset + n));
    if (n) std::memcpy(dest, FData.data() + offset, n);
}

void TKzBytes::CopyTo(TStream& s) const
{
    if (!FData.empty()) s.WriteBuffer(FData.data(), static_cast<Int64>(FData.size()));
}

String TKzBytes::Encode(TKzBinEncoding encoding) const
{
    return TKzNetEncoding::GetEncoding(encoding).EncodeBytesToString(FData.data(), FData.size());
}

TKzBytes TKzBytes::Decode(const String& text, TKzBinEncoding encoding)
{
    return FromArray(TKzNetEncoding::GetEncoding(encoding).DecodeStringToBytes(text));
}

String TKzBytes::ToString(bool utf8) const
{
    if (utf8) return FromUtf8(std::string_view(reinterpret_cast<const char*>(FData.data()), FData.size()));
    // Clearing the lowest bit rounds down to whole code units: 5 bytes decode as 4.
    return DecodeText(FData.data(), FData.size() & ~std::size_t(1), 1200);
}

TKzBytes TKzBytes::operator+(const TKzBytes& o) const
{
    TKzBytes r = *this;
    r += o;
    return r;
}

TKzBytes& TKzBytes::operator+=(const TKzBytes& o)
{
    FData.insert(FData.end(), o.FData.begin(), o.FData.end());
    return *this;
}

// ---- memory buffers

namespace {
class TKzMemoryBuffer final : public TInterfaced<IKzMemoryBuffer>
{
public:
    explicit TKzMemoryBuffer(std::size_t size) : FData(size) {}
    void* GetMemory() override { return FData.empty() ? nullptr : FData.data(); }
    std::size_t GetSize() override { return FData.size(); }
    // Growth may move the block, which invalidates pointers obtained earlier from GetMemory.
    void SetSize(std::size_t size) override { FData.resize(size); }

private:
    std::vector<Byte, TKzWipingAllocator<Byte>> FData;
};
} // namespace

Ref<IKzMemoryBuffer> KzCreateMemoryBuffer(std::size_t size)
{
    return Ref<IKzMemoryBuffer>(new TKzMemoryBuffer(size));
}

TBytes KzBufToByteArr(const void* buffer, std::size_t size)
{
    auto* p = static_cast<const Byte*>(buffer);
    return size ? TBytes(p, p + size) : TBytes();
}

void KzReverseBuffer(void* buffer, std::size_t size)
{
    auto* p = static_cast<Byte*>(buffer);
    // j is one past the right-hand byte, so size 0 ends at once without wrapping. Size 5 swaps 0
    // with 4 and 1 with 3, leaving the middle byte.
    for (std::size_t i = 0, j = size; i + 1 < j; ++i, --j)
        std::swap(p[i], p[j - 1]);
}

} // namespace kz
