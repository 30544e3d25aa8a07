// The plain C entry points of the platform layer's open, read and delete
// (storage/Platform.h). They live apart from the per-system sources so that
// every call from the streams crosses an object file, which is what lets a
// test executable wrap them at link time.

#include "storage/Platform.h"

extern "C" q4::platform::TNativeHandle q4_platform_open(const char* name, int mode) {
    return q4::platform::OpenFile(name, static_cast<q4::platform::TOpenMode>(mode));
}

extern "C" std::int64_t q4_platform_read(const char* /*name*/, q4::platform::TNativeHandle handle, void* buffer,
                                         std::size_t count, std::int64_t offset) {
    return q4::platform::ReadFileAt(handle, buffer, count, offset);
}

extern "C" int q4_platform_remove(const char* name) { return q4::platform::RemoveFile(name) ? 0 : -1; }
