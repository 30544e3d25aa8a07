/*
 * Starts a child program with posix_spawnp and collects what it writes. RunProgram builds
 * null-terminated argument and environment arrays, points the child's output and error at two
 * files without a name, waits for the child to end and only then reads both files back. Reading
 * before the wait could miss output that is still to come.
 */
#include "tests/support/RunProgram.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace q4::test {

namespace {

// Output goes to unlinked temporary files rather than pipes, so a program
// that writes a lot can never block on a full pipe.
int AnonymousFile() {
    char name[] = "/tmp/q4run-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("RunProgram: mkstemp failed");
    ::unlink(name);
    return fd;
}

std::string ReadAll(int fd) {
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
    // offset stands at the end of the output and must go back to 0 first.
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& env) {
    if (argv.empty()) throw std::runtime_error("RunProgram: no program");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" is part of the match, so replacing PATH leaves a variable named PATHS alone.
        for (const auto& [key, value] : env) replaced = replaced || entry.rfind(key + "=", 0) == 0;
        if (!replaced) envStrings.push_back(entry);
    }
    for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once the list is complete: adding a string could move the others and
    // leave earlier pointers dangling.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int out = AnonymousFile();
    const int err = AnonymousFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ::close(out);
        ::close(err);
        throw std::runtime_error("RunProgram: cannot start " + argv[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("RunProgram: waitpid failed");
    TRunResult result;
    // A child ended by a signal has no exit code and gives -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadAll(out);
    result.Err = ReadAll(err);
    ::close(out);
    ::close(err);
    return result;
}

}  // namespace q4::test
