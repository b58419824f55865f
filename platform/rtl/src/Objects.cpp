/*
 * Supplies the runtime's base object services: class names taken from C++ type information,
 * release by reference count, and GUIDs as text or freshly generated.
 */
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Objects.h>
#include <kz/rtl/Strings.h>

#include <cstdio>
#include <cxxabi.h>
#include <fstream>
#include <memory>
#include <typeinfo>

namespace kz {

TObject::~TObject() = default;

String TObject::ClassName() const
{
    // Unregistered classes answer their C++ name without its namespace.
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If it fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && name ? name.get() : typeid(*this).name();
    auto colon = full.rfind("::");
    return FromUtf8(colon == std::string::npos ? full : full.substr(colon + 2));
}

LongWord TInterfacedObject::ReleaseCore()
{
    // The count is kept in a local because no member may be read after delete this.
    LongWord left = --FRefCount;
    if (left == 0) delete this;
    return left;
}

String GUIDToString(const TGUID& g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3,
                  g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return FromUtf8(buf);
}

TGUID StringToGUID(const String& s)
{
    std::string t = ToUtf8(s);
    // Braces and dashes sit at fixed places in 38 bytes; the loop then requires hex digits
    // everywhere else, so Parse gets only well-formed text.
    bool ok = t.size() == 38 && t[0] == '{' && t[37] == '}' && t[9] == '-' && t[14] == '-' && t[19] == '-' &&
              t[24] == '-';
    for (std::size_t i = 1; ok && i < 37; ++i)
        ok = (i == 9 || i == 14 || i == 19 || i == 24) || std::isxdigit(static_cast<unsigned char>(t[i]));
    if (!ok) throw EConvertError(u"'" + s + u"' is not a valid GUID value");
    return TGUID::Parse(t.c_str());
}

TGUID CreateGUID()
{
    TGUID g;
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(&g), sizeof g))
        throw EOSError(u"No random source for a GUID", 0);
    g.D3 = static_cast<Word>((g.D3 & 0x0FFF) | 0x4000); // version 4
    // Sets the top two bits to 10, the standard variant: 0xFF becomes 0xBF.
    g.D4[0] = static_cast<Byte>((g.D4[0] & 0x3F) | 0x80);
    return g;
}

} // namespace kz
