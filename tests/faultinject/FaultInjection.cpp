#include "tests/faultinject/FaultInjection.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset);
int __wrap_fsync(int fd);
int __wrap_rename(const char* from, const char* to);
}

namespace q4::test::fault {

namespace {

struct TState {
    bool armed = false;
    std::string directory;  // with a trailing slash
    std::size_t failAt = 0;
    TFailure failure = TFailure::Error;
    std::size_t calls = 0;
    bool fired = false;
    std::set<int> fullDescriptors;  // after a short write, the disk stays full
    std::string countFile;
};

TState& State() {
    static TState state;
    return state;
}

std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

bool Watched(const std::string& path) {
    const TState& s = State();
    return s.armed && (path + "/").compare(0, s.directory.size(), s.directory) == 0;
}

// Counts a call on a watched file; true when this call is the one to fail.
bool CountAndCheck() {
    TState& s = State();
    ++s.calls;
    if (s.failAt != 0 && s.calls == s.failAt) {
        s.fired = true;
        return true;
    }
    return false;
}

int ErrnoOf(TFailure failure) { return failure == TFailure::Error ? EIO : ENOSPC; }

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
        Arm(dir, at != nullptr ? std::strtoul(at, nullptr, 10) : 0, failure);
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

void Arm(const std::string& directory, std::size_t failAt, TFailure failure) {
    TState& s = State();
    s.armed = true;
    s.directory = directory.empty() || directory.back() != '/' ? directory + "/" : directory;
    s.failAt = failAt;
    s.failure = failure;
    s.calls = 0;
    s.fired = false;
    s.fullDescriptors.clear();
}

std::size_t Disarm() {
    TState& s = State();
    s.armed = false;
    s.fullDescriptors.clear();
    return s.calls;
}

bool Fired() { return State().fired; }

}  // namespace q4::test::fault

using namespace q4::test::fault;

extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (!State().armed || !Watched(PathOf(fd))) return __real_pwrite(fd, buffer, count, offset);
    if (State().fullDescriptors.contains(fd)) {
        errno = ENOSPC;
        return -1;
    }
    if (!CountAndCheck()) return __real_pwrite(fd, buffer, count, offset);
    if (State().failure == TFailure::Short && count > 1) {
        State().fullDescriptors.insert(fd);
        return __real_pwrite(fd, buffer, count / 2, offset);
    }
    errno = ErrnoOf(State().failure);
    return -1;
}

extern "C" int __wrap_fsync(int fd) {
    if (!State().armed || !Watched(PathOf(fd))) return __real_fsync(fd);
    if (!CountAndCheck()) return __real_fsync(fd);
    errno = ErrnoOf(State().failure);
    return -1;
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    if (!State().armed || !(Watched(from) || Watched(to))) return __real_rename(from, to);
    if (!CountAndCheck()) return __real_rename(from, to);
    errno = ErrnoOf(State().failure);
    return -1;
}
