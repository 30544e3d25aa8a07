// Benchmark of the hero search over a big save. bench/run.sh times each mode
// as a whole process, beside grep on the same file:
//
//   search_bench generate FILE MIB   writes a save-like file of MIB MiB with
//                                    the pattern once, near its end; prints
//                                    the pattern's offset and the pattern
//   search_bench search FILE         TSrchFileStream::Search from offset 0
//   search_bench horspool FILE       a plain Horspool loop over read() calls of
//                                    4096 bytes, the same comparison rules
//
// The search modes print the offset found (-1 for none).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Exceptions.h"
#include "storage/USrchFileStream.h"

namespace {

// The pattern: ten letters, as a hero's name would be searched without its
// length prefix (grep cannot take a zero byte on its command line).
constexpr std::string_view kPattern = "Sarendolas";

// Names in the generated records share letters and prefixes with the
// pattern, so the search meets partial matches as it would in a real save.
constexpr std::array<std::string_view, 12> kNames = {
    "Sarendor", "Dolas",  "Thandril", "Vespera",  "Gorim",     "Kaelas",
    "Mirelle",  "Olassa", "Sarend",   "Renadola", "Sandolars", "Orlan",
};

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
};

// Appends one record like those a save is made of: a few small integers,
// a run of zeros, sometimes a save string (16-bit length, then the text).
void AppendRecord(std::vector<unsigned char>& out, Random& random) {
    const std::uint32_t numbers = 4 + random.Next() % 24;
    for (std::uint32_t i = 0; i < numbers; ++i) {
        const std::uint32_t kind = random.Next() % 4;
        const std::uint32_t value = random.Next();
        out.push_back(static_cast<unsigned char>(kind == 0 ? value : value % 16));
        if (kind == 1) out.push_back(static_cast<unsigned char>(value >> 8));
    }
    out.insert(out.end(), random.Next() % 40, 0);
    if (random.Next() % 3 == 0) {
        std::string_view name = kNames[random.Next() % kNames.size()];
        out.push_back(static_cast<unsigned char>(name.size()));
        out.push_back(0);
        out.insert(out.end(), name.begin(), name.end());
    }
}

int Generate(const char* fileName, long mebibytes) {
    const std::int64_t size = static_cast<std::int64_t>(mebibytes) * 1024 * 1024;
    const std::int64_t patternAt = size - 3000;
    const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(fileName);
        return 1;
    }
    Random random;
    std::vector<unsigned char> chunk;
    std::int64_t written = 0;
    while (written < size) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) AppendRecord(chunk, random);
        std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(chunk.size(), size - written));
        if (written <= patternAt && patternAt + static_cast<std::int64_t>(kPattern.size()) <= written + static_cast<std::int64_t>(count)) {
            std::memcpy(chunk.data() + (patternAt - written), kPattern.data(), kPattern.size());
        }
        if (::write(fd, chunk.data(), count) != static_cast<ssize_t>(count)) {
            std::perror(fileName);
            ::close(fd);
            return 1;
        }
        written += static_cast<std::int64_t>(count);
    }
    ::close(fd);
    std::printf("%lld %.*s\n", static_cast<long long>(patternAt), static_cast<int>(kPattern.size()), kPattern.data());
    return 0;
}

int SearchWithStream(const char* fileName) {
    try {
        q4::TSrchFileStream stream(fileName, q4::fmOpenRead | q4::fmShareDenyWrite);
        std::printf("%d\n", stream.Search(kPattern, 0));
        return 0;
    } catch (const q4::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

unsigned char Upper(unsigned char b) { return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 32) : b; }

// The textbook loop: a buffer refilled by read() in 4096-byte steps, keeping
// the last n - 1 bytes so that occurrences across reads are seen.
int SearchWithHorspool(const char* fileName) {
    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(fileName);
        return 1;
    }
    const std::size_t n = kPattern.size();
    std::array<unsigned char, 256> pattern{};
    for (std::size_t k = 0; k < n; ++k) pattern[k] = Upper(static_cast<unsigned char>(kPattern[k]));
    std::array<std::size_t, 256> shift{};
    shift.fill(n);
    for (std::size_t k = 0; k + 1 < n; ++k) shift[pattern[k]] = n - 1 - k;

    constexpr std::size_t kRead = 4096;
    std::vector<unsigned char> buffer(kRead + n);
    std::size_t held = 0;         // bytes in buffer
    std::int64_t heldBase = 0;    // file offset of buffer[0]
    std::size_t at = n - 1;       // index under the pattern's last byte
    for (;;) {
        while (at < held) {
            const unsigned char c = Upper(buffer[at]);
            if (c == pattern[n - 1]) {
                std::size_t k = n - 1;
                while (k > 0 && Upper(buffer[at - n + k]) == pattern[k - 1]) --k;
                if (k == 0) {
                    std::printf("%lld\n", static_cast<long long>(heldBase + static_cast<std::int64_t>(at - (n - 1))));
                    ::close(fd);
                    return 0;
                }
            }
            at += shift[c];
        }
        // Keep the last n - 1 bytes, read the next 4096 behind them.
        const std::size_t keep = std::min(held, n - 1);
        std::memmove(buffer.data(), buffer.data() + held - keep, keep);
        heldBase += static_cast<std::int64_t>(held - keep);
        at -= held - keep;
        held = keep;
        const ssize_t got = ::read(fd, buffer.data() + held, kRead);
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
    }
    ::close(fd);
    std::printf("-1\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) return Generate(argv[2], std::strtol(argv[3], nullptr, 10));
    if (mode == "search" && argc == 3) return SearchWithStream(argv[2]);
    if (mode == "horspool" && argc == 3) return SearchWithHorspool(argv[2]);
    std::fprintf(stderr,
                 "usage: search_bench generate FILE MIB | search FILE | horspool FILE\n"
                 "pattern: %.*s\n",
                 static_cast<int>(kPattern.size()), kPattern.data());
    return 2;
}
