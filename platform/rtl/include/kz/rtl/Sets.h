#pragma once
// Set<E>: a set of enumeration members, bit n for ordinal n.
#include <kz/rtl/Types.h>

#include <bitset>
#include <initializer_list>

namespace kz {

template <class E, std::size_t N = 256>
class Set
{
public:
    constexpr Set() = default;
    Set(std::initializer_list<E> members)
    {
        for (E m : members)
            Include(m);
    }
    /// From the stored bits, as a form file or a system value carries them.
    static Set FromBits(UInt64 bits)
    {
        Set s;
        for (std::size_t i = 0; i < 64 && i < N; ++i)
            if (bits & (UInt64(1) << i)) s.FBits.set(i);
        return s;
    }
    UInt64 ToBits() const
    {
        UInt64 bits = 0;
        for (std::size_t i = 0; i < 64 && i < N; ++i)
            if (FBits.test(i)) bits |= UInt64(1) << i;
        return bits;
    }
    bool Contains(E m) const { return FBits.test(Ordinal(m)); }
    Set& Include(E m)
    {
        FBits.set(Ordinal(m));
        return *this;
    }
    Set& Exclude(E m)
    {
        FBits.reset(Ordinal(m));
        return *this;
    }
    bool Empty() const { return FBits.none(); }
    Set operator+(const Set& o) const { return Set(FBits | o.FBits); }
    Set operator-(const Set& o) const { return Set(FBits & ~o.FBits); }
    Set operator*(const Set& o) const { return Set(FBits & o.FBits); }
    Set operator+(E m) const { return Set(*this).Include(m); }
    Set operator-(E m) const { return Set(*this).Exclude(m); }
    bool operator==(const Set& o) const { return FBits == o.FBits; }
    /// True when every member of this set is in `o`.
    bool SubsetOf(const Set& o) const { return (FBits & ~o.FBits).none(); }

private:
    explicit Set(const std::bitset<N>& bits) : FBits(bits) {}
    static std::size_t Ordinal(E m) { return static_cast<std::size_t>(m); }
    std::bitset<N> FBits;
};

} // namespace kz
