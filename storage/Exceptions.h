#pragma once

#include <stdexcept>
#include <string>

namespace q4 {

// Every failure of the core is an exception whose what() is the text the user
// sees (or the part after the caller's own prefix, such as "gZip Error :").
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read that could not deliver the bytes the window needs.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A silent abort: the operation stops and nothing is shown to the user.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// "Cannot open file %s", with the reason on a line of its own when the user
// can do something about it (another program holds the file).
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& name, const std::string& reason = {})
        : Exception("Cannot open file " + name + (reason.empty() ? "" : "\r" + reason)), fileName_(name) {}
    // The file that could not be opened, as passed.
    [[nodiscard]] const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// The reason given when a file cannot be replaced because it is marked
// read-only.
inline constexpr const char* kReadOnlyCause = "It is read-only.";

// "Cannot create file %s", with the reason on a line of its own when the user
// can do something about it (another program holds the file, it is read-only).
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& name, const std::string& reason = {})
        : Exception("Cannot create file " + name + (reason.empty() ? "" : "\r" + reason)) {}
};

// The operating system reported an error while reading a stream.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace q4
