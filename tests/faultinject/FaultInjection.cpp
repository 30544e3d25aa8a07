#include "tests/faultinject/FaultInjection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>
#include <string>

#include "storage/Platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

using q4::platform::TNativeHandle;

extern "C" {
TNativeHandle __real_q4_platform_open(const char* name, int mode);
std::int64_t __real_q4_platform_read(const char* name, TNativeHandle handle, void* buffer, std::size_t count,
                                     std::int64_t offset);
int __real_q4_platform_remove(const char* name);
TNativeHandle __wrap_q4_platform_open(const char* name, int mode);
std::int64_t __wrap_q4_platform_read(const char* name, TNativeHandle handle, void* buffer, std::size_t count,
                                     std::int64_t offset);
int __wrap_q4_platform_remove(const char* name);
std::int64_t __real_q4_platform_write(const char* name, TNativeHandle handle, const void* buffer, std::size_t count,
                                      std::int64_t offset);
int __real_q4_platform_flush(const char* name, TNativeHandle handle);
int __real_q4_platform_replace(const char* source, const char* target);
std::int64_t __wrap_q4_platform_write(const char* name, TNativeHandle handle, const void* buffer, std::size_t count,
                                      std::int64_t offset);
int __wrap_q4_platform_flush(const char* name, TNativeHandle handle);
int __wrap_q4_platform_replace(const char* source, const char* target);
int __real_q4_platform_rename_new(const char* source, const char* target);
int __wrap_q4_platform_rename_new(const char* source, const char* target);
}

namespace q4::test::fault {

namespace {

struct TState {
    bool armed = false;
    std::string directory;  // with a trailing slash
    std::size_t failAt = 0;
    TFailure failure = TFailure::Error;
    unsigned kinds = kWriteCalls;
    std::size_t calls = 0;
    bool fired = false;
    std::set<TNativeHandle> fullFiles;  // after a short write, the disk stays full
    std::string countFile;
    // Durability: the watched files written since their last flush, and the
    // renames that gave such a file its name.
    std::set<std::string> unflushed;
    std::vector<std::string> unflushedRenames;
    // A flush that failed loses what it was to write back: on Linux the pages
    // are marked clean and a second fsync reports success, so no later flush
    // of that file makes it durable.
    std::set<std::string> lostFlushes;
};

TState& State() {
    static TState state;
    return state;
}

// The codec reads ahead and writes behind on threads of its own: every call
// counts under one lock, so that the n-th call is one call.
std::recursive_mutex& StateLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Names with either separator, so that Windows names compare too.
std::string Slashed(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

bool Watched(const char* name, unsigned kind = kWriteCalls) {
    const TState& s = State();
    return s.armed && (s.kinds & kind) != 0 && (Slashed(name) + "/").compare(0, s.directory.size(), s.directory) == 0;
}

// Counts a call on a watched file; true when this call is the one to fail.
bool CountAndCheck() {
    TState& s = State();
    ++s.calls;
    if (s.failAt != 0 && (s.calls == s.failAt || ((s.kinds & kFromThenOn) != 0 && s.calls > s.failAt))) {
        s.fired = true;
        return true;
    }
    return false;
}

// Arms from the environment when the program starts (the q4edit copy), and
// writes the count when it exits.
struct TEnvironmentArming {
    TEnvironmentArming() {
        const char* dir = std::getenv("Q4_FAULT_DIR");
        if (dir == nullptr || *dir == '\0') return;
        const char* at = std::getenv("Q4_FAULT_AT");
        const char* kind = std::getenv("Q4_FAULT_KIND");
        TFailure failure = TFailure::Error;
        if (kind != nullptr && std::strcmp(kind, "short") == 0) failure = TFailure::Short;
        if (kind != nullptr && std::strcmp(kind, "nospace") == 0) failure = TFailure::NoSpace;
        const char* calls = std::getenv("Q4_FAULT_CALLS");
        Arm(dir, at != nullptr ? std::strtoul(at, nullptr, 10) : 0, failure,
            calls != nullptr && *calls != '\0' ? static_cast<unsigned>(std::strtoul(calls, nullptr, 10)) : kWriteCalls);
        if (const char* count = std::getenv("Q4_FAULT_COUNT")) {
            State().countFile = count;
            std::atexit([] {
                if (std::FILE* f = std::fopen(State().countFile.c_str(), "w")) {
                    std::fprintf(f, "%zu %d\n", State().calls, State().fired ? 1 : 0);
                    std::fclose(f);
                }
            });
        }
    }
};

const TEnvironmentArming environmentArming;

}  // namespace

const char* FailureName(TFailure failure) {
    switch (failure) {
        case TFailure::Error: return "error";
        case TFailure::Short: return "short";
        case TFailure::NoSpace: return "nospace";
    }
    return "?";
}

void Arm(const std::string& directory, std::size_t failAt, TFailure failure, unsigned calls) {
    const std::lock_guard lock(StateLock());
    TState& s = State();
    s.armed = true;
    s.kinds = calls;
    s.directory = Slashed(directory);
    if (s.directory.empty() || s.directory.back() != '/') s.directory += '/';
    s.failAt = failAt;
    s.failure = failure;
    s.calls = 0;
    s.fired = false;
    s.fullFiles.clear();
    s.unflushed.clear();
    s.unflushedRenames.clear();
    s.lostFlushes.clear();
}

std::vector<std::string> UnflushedRenames() {
    const std::lock_guard lock(StateLock());
    return State().unflushedRenames;
}

std::size_t Disarm() {
    const std::lock_guard lock(StateLock());
    TState& s = State();
    s.armed = false;
    s.fullFiles.clear();
    return s.calls;
}

bool Fired() {
    const std::lock_guard lock(StateLock());
    return State().fired;
}

namespace {

// A failing call leaves the system's code of its failure, as a real one does:
// a full disk for the short write and the full disk, an I/O error otherwise.
void SetFailureCode() {
    const bool full = State().failure != TFailure::Error;
#ifdef _WIN32
    ::SetLastError(full ? ERROR_DISK_FULL : ERROR_CRC);
#else
    errno = full ? ENOSPC : EIO;
#endif
}

}  // namespace

}  // namespace q4::test::fault

using namespace q4::test::fault;

// Every kind of failure looks the same to the core: the call reports failure
// (a write takes fewer bytes or none).
extern "C" std::int64_t __wrap_q4_platform_write(const char* name, TNativeHandle handle, const void* buffer,
                                                 std::size_t count, std::int64_t offset) {
    const std::lock_guard lock(StateLock());
    if (!State().armed || !Watched(name)) return __real_q4_platform_write(name, handle, buffer, count, offset);
    State().unflushed.insert(Slashed(name));
    if (State().fullFiles.contains(handle)) {
        SetFailureCode();
        return -1;
    }
    if (!CountAndCheck()) return __real_q4_platform_write(name, handle, buffer, count, offset);
    if (State().failure == TFailure::Short && count > 1) {
        State().fullFiles.insert(handle);
        return __real_q4_platform_write(name, handle, buffer, count / 2, offset);
    }
    SetFailureCode();
    return -1;
}

extern "C" TNativeHandle __wrap_q4_platform_open(const char* name, int mode) {
    const std::lock_guard lock(StateLock());
    if (!Watched(name, kReadCalls) || !CountAndCheck()) return __real_q4_platform_open(name, mode);
    SetFailureCode();
    return q4::platform::kNoHandle;
}

extern "C" std::int64_t __wrap_q4_platform_read(const char* name, TNativeHandle handle, void* buffer,
                                                std::size_t count, std::int64_t offset) {
    const std::lock_guard lock(StateLock());
    if (!Watched(name, kReadCalls) || !CountAndCheck())
        return __real_q4_platform_read(name, handle, buffer, count, offset);
    SetFailureCode();
    return -1;
}

extern "C" int __wrap_q4_platform_remove(const char* name) {
    const std::lock_guard lock(StateLock());
    if (!Watched(name, kRemoveCalls) || !CountAndCheck()) {
        const int result = __real_q4_platform_remove(name);
        if (result == 0) State().lostFlushes.erase(Slashed(name));  // a file of that name is a new one
        return result;
    }
    SetFailureCode();
    return -1;
}

extern "C" int __wrap_q4_platform_flush(const char* name, TNativeHandle handle) {
    const std::lock_guard lock(StateLock());
    if (!State().armed || !Watched(name) || !CountAndCheck()) {
        const int result = __real_q4_platform_flush(name, handle);
        if (result == 0 && State().armed && !State().lostFlushes.contains(Slashed(name)))
            State().unflushed.erase(Slashed(name));
        return result;
    }
    State().lostFlushes.insert(Slashed(name));
    SetFailureCode();
    return -1;
}

namespace {

// A file that takes a name must be on the disk first, unless it is a
// scratch file nobody reads after this run (not below the watched folder).
void RecordRename(const char* source, const char* target) {
    TState& s = State();
    if (s.armed && s.unflushed.contains(Slashed(source)))
        s.unflushedRenames.push_back(Slashed(source) + " -> " + Slashed(target));
}

}  // namespace

extern "C" int __wrap_q4_platform_rename_new(const char* source, const char* target) {
    const std::lock_guard lock(StateLock());
    if (!State().armed || !(Watched(source) || Watched(target)) || !CountAndCheck()) {
        RecordRename(source, target);
        return __real_q4_platform_rename_new(source, target);
    }
    SetFailureCode();
    return static_cast<int>(q4::platform::TReplaceResult::Failed);
}

extern "C" int __wrap_q4_platform_replace(const char* source, const char* target) {
    const std::lock_guard lock(StateLock());
    if (!State().armed || !(Watched(source) || Watched(target)) || !CountAndCheck()) {
        RecordRename(source, target);
        return __real_q4_platform_replace(source, target);
    }
    SetFailureCode();
    return static_cast<int>(q4::platform::TReplaceResult::Failed);
}
