#pragma once
// The one base exception of the system. Every unit's E... class derives from it; ClassName() gives the
// Delphi-style class name that the server prints or logs next to the message.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string FMessage;
};

// Declares `Name` deriving from `Base`, taking the message (and whatever else Base takes) and reporting
// its own class name.
#define QUILL_DECLARE_EXCEPTION(Name, Base)                               \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        const char* ClassName() const noexcept override { return #Name; } \
    }

QUILL_DECLARE_EXCEPTION(EArgumentException, Exception);              // a bad argument
QUILL_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);  // a required argument is missing
QUILL_DECLARE_EXCEPTION(EConvertError, Exception);                   // a text or value that does not convert
QUILL_DECLARE_EXCEPTION(EEncodingError, Exception);  // bytes that are not valid in their encoding
QUILL_DECLARE_EXCEPTION(ERangeError, Exception);     // an index or value out of its range
QUILL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);  // "Argument out of range"
QUILL_DECLARE_EXCEPTION(EZeroDivide, Exception);     // a division by zero

// The system's own Polish sentence for a Windows error code that the server names (2, 3, 5, 32, 87, 183,
// 1056, 1060, ...). Never strerror's English.
std::string SysErrorMessage(int code);
// The same for an errno value of this platform; platform layers that report an errno use it.
std::string ErrnoMessage(int error);
// The Windows code that an errno corresponds to where the server's logic tests the code (EACCES -> 5,
// EBUSY/ETXTBSY -> 32, EEXIST -> 183, ENOENT -> 2), else 0.
int WindowsErrorFromErrno(int error);
