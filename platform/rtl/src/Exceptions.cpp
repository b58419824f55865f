#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <cstring>

namespace kz {

Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return FUtf8.c_str();
}

void Exception::SetMessage(const String& message)
{
    FMessage = message;
    FUtf8 = ToUtf8(message);
}

const char16_t* const SAssertionFailed = u"Assertion failure";
const char16_t* const SListIndexError = u"List index out of bounds (%d)";
const char16_t* const SReadError = u"Stream read error";
const char16_t* const SWriteError = u"Stream write error";
const char16_t* const SInvalidArgument = u"Invalid argument";
const char16_t* const SInvalidOperation = u"Invalid operation";
const char16_t* const SNotImplemented = u"Feature not implemented";

void Abort()
{
    throw EAbort(u"Operation aborted");
}

String ModuleNameOfSource(const char* file)
{
    std::string path = file ? file : "";
    auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash != std::string::npos) {
        // A large module keeps its parts in a folder of its own name.
        std::string folder = path.substr(0, slash);
        auto up = folder.find_last_of("/\\");
        std::string parent = up == std::string::npos ? folder : folder.substr(up + 1);
        if (parent.rfind("uKz", 0) == 0 || parent.rfind("VCL.uKz", 0) == 0 || parent.rfind("FMX.uKz", 0) == 0)
            return FromUtf8(parent);
    }
    auto dot = name.find_last_of('.');
    return FromUtf8(dot == std::string::npos ? name : name.substr(0, dot));
}

void AssertFailed(const String& message, const char* file, int line)
{
    String text = message.empty() ? String(SAssertionFailed) : message;
    throw EAssertionFailed(Format(u"%s (%s, line %d)", {text, ModuleNameOfSource(file), line}));
}

void RaiseListIndexError(Int64 index)
{
    throw EListError(Format(SListIndexError, {index}));
}

} // namespace kz
