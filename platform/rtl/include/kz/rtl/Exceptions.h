#pragma once
// The exception classes of the run-time layer. `what()` gives the message in UTF-8.
#include <kz/rtl/Types.h>

#include <exception>

namespace kz {

class KZ_EXPORT Exception : public std::exception
{
public:
    explicit Exception(String message);
    ~Exception() override;
    const char* what() const noexcept override;
    const String& Message() const { return FMessage; }
    void SetMessage(const String& message);

private:
    String FMessage;
    std::string FUtf8;
};

/// The silent exception: a default handler swallows it without a message.
class KZ_EXPORT EAbort : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EArgumentException : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EArgumentOutOfRangeException : public EArgumentException
{
public:
    using EArgumentException::EArgumentException;
};
class KZ_EXPORT EInvalidOperation : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT ENotImplemented : public Exception
{
public:
    using Exception::Exception;
};
/// A call of an operation that the object's class leaves to its subclasses.
class KZ_EXPORT EAbstractError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EListError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EConvertError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EEncodingError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EOutOfMemory : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EIntfCastError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EStreamError : public Exception
{
public:
    using Exception::Exception;
};
/// Errors of reading and writing streams, form files and the class registry.
class KZ_EXPORT EFilerError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
class KZ_EXPORT EReadError : public EFilerError
{
public:
    using EFilerError::EFilerError;
};
class KZ_EXPORT EWriteError : public EFilerError
{
public:
    using EFilerError::EFilerError;
};
class KZ_EXPORT EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
class KZ_EXPORT EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
class KZ_EXPORT EResNotFound : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EClassNotFound : public EReadError
{
public:
    using EReadError::EReadError;
};
class KZ_EXPORT EParserError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EComponentError : public Exception
{
public:
    using Exception::Exception;
};
class KZ_EXPORT EOSError : public Exception
{
public:
    EOSError(String message, LongWord errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    LongWord ErrorCode() const { return FErrorCode; }

private:
    LongWord FErrorCode;
};

/// Raises EAbort.
[[noreturn]] KZ_EXPORT void Abort();

/// Raises EAssertionFailed with "<message> (<module>, line <line>)". The module is the source
/// file's name without its folder and extension, or the module folder it sits in.
[[noreturn]] KZ_EXPORT void AssertFailed(const String& message, const char* file, int line);
/// The module name that AssertFailed derives from a source path.
KZ_EXPORT String ModuleNameOfSource(const char* file);

/// The run-time layer's standard messages, for callers that raise them themselves.
KZ_EXPORT extern const char16_t* const SAssertionFailed;  // "Assertion failure"
KZ_EXPORT extern const char16_t* const SListIndexError;   // "List index out of bounds (%d)"
KZ_EXPORT extern const char16_t* const SReadError;        // "Stream read error"
KZ_EXPORT extern const char16_t* const SWriteError;       // "Stream write error"
KZ_EXPORT extern const char16_t* const SInvalidArgument;  // "Invalid argument"
KZ_EXPORT extern const char16_t* const SInvalidOperation; // "Invalid operation"
KZ_EXPORT extern const char16_t* const SNotImplemented;   // "Feature not implemented"

[[noreturn]] KZ_EXPORT void RaiseListIndexError(Int64 index);

} // namespace kz

/// An assertion that holds in every build type and raises EAssertionFailed.
#define KZ_ASSERT(cond, message)                                                                             \
    do {                                                                                                     \
        if (!(cond)) ::kz::AssertFailed((message), __FILE__, __LINE__);                                      \
    } while (0)
