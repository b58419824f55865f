#pragma once
// TKzBytes, the byte buffer in which the crypto classes pass data, and memory buffers.
#include <kz/rtl/Rtl.h>

namespace kz {

enum class TKzBinEncoding : Byte;

/// Overwrites memory with zeros in a way the compiler keeps.
KZ_EXPORT void KzWipeMemory(void* p, std::size_t n);

/// Allocator that wipes memory before giving it back, for buffers that may hold key material.
template <class T>
struct TKzWipingAllocator
{
    using value_type = T;
    TKzWipingAllocator() = default;
    template <class U>
    TKzWipingAllocator(const TKzWipingAllocator<U>&)
    {
    }
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n)
    {
        KzWipeMemory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    bool operator==(const TKzWipingAllocator&) const { return true; }
};

/// A byte buffer with value semantics; its memory is wiped when released.
class KZ_EXPORT TKzBytes
{
public:
    TKzBytes() = default;
    /// `size` zero bytes.
    static TKzBytes Create(std::size_t size);
    /// A copy of `size` bytes at `buffer`.
    static TKzBytes Create(const void* buffer, std::size_t size);
    /// UTF-8 bytes of `text` when `utf8`, else its UTF-16LE code units without terminator.
    static TKzBytes Create(const String& text, bool utf8);
    static TKzBytes Create(const char16_t* text, bool utf8) { return Create(String(text), utf8); }
    static TKzBytes FromArray(const TBytes& b) { return Create(b.data(), b.size()); }
    static TKzBytes GetEmpty() { return TKzBytes(); }

    /// nullptr when empty.
    Byte* GetBuffer() { return FData.empty() ? nullptr : FData.data(); }
    const Byte* GetBuffer() const { return FData.empty() ? nullptr : FData.data(); }
    std::size_t GetSize() const { return FData.size(); }
    /// Keeps the leading bytes; new bytes are zero.
    void SetSize(std::size_t size) { FData.resize(size); }
    bool IsEmpty() const { return FData.empty(); }
    /// Raises EListError for an index out of range.
    Byte GetByte(std::size_t i) const;
    void SetByte(std::size_t i, Byte b);

    /// Replaces the content with a copy of `b`.
    void CopyFrom(const TBytes& b);
    void CopyFrom(const TKzBytes& b);
    /// Reads `count` bytes (-1: to the end) from `s`, starting at `position` (-1: the current
    /// position); returns the number of bytes read.
    Int64 CopyFrom(TStream& s, Int64 position = 0, Int64 count = -1);
    /// Copies `count` bytes (-1: all) from `offset` to `dest`.
    void CopyTo(void* dest, std::size_t offset = 0, Int64 count = -1) const;
    /// Writes all bytes to `s` at its position.
    void CopyTo(TStream& s) const;

    /// The bytes as text in `encoding`.
    String Encode(TKzBinEncoding encoding) const;
    static TKzBytes Decode(const String& text, TKzBinEncoding encoding);
    /// The bytes read as UTF-8 when `utf8`, else as UTF-16LE (a final odd byte is dropped).
    String ToString(bool utf8) const;
    TBytes ToArray() const { return TBytes(FData.begin(), FData.end()); }
    std::string ToAnsi() const { return std::string(FData.begin(), FData.end()); }

    TKzBytes operator+(const TKzBytes& o) const;
    TKzBytes& operator+=(const TKzBytes& o);
    bool operator==(const TKzBytes& o) const { return FData == o.FData; }

private:
    std::vector<Byte, TKzWipingAllocator<Byte>> FData;
};

/// A memory block behind an interface; it frees itself with its last reference.
struct KZ_EXPORT IKzMemoryBuffer : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{6A1C2F4E-8D3B-4E57-9C1A-2B7E5D0F3A91}");
    virtual void* GetMemory() = 0;
    virtual std::size_t GetSize() = 0;
    virtual void SetSize(std::size_t size) = 0;

protected:
    ~IKzMemoryBuffer() = default;
};

KZ_EXPORT Ref<IKzMemoryBuffer> KzCreateMemoryBuffer(std::size_t size);

KZ_EXPORT TBytes KzBufToByteArr(const void* buffer, std::size_t size);
/// Reverses `size` bytes in place.
KZ_EXPORT void KzReverseBuffer(void* buffer, std::size_t size);

/// An address as an unsigned number of pointer width.
inline NativeUInt KzPtr2UInt(const void* p)
{
    return reinterpret_cast<NativeUInt>(p);
}

} // namespace kz
