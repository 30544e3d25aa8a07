#include "cli/SaveAccess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "model/HeroRecord.h"
#include "model/Latin1.h"
#include "storage/Exceptions.h"
#include "storage/FileNames.h"
#include "storage/FileStream.h"
#include "storage/ZLibEx2.h"

namespace q4::cli {

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

// A plain copy into the private directory: the copy is scratch space, so it
// needs none of the care a save's own file gets.
void CopyPlain(const std::string& source, const std::string& target) {
    TFileStream in(source, fmOpenRead | fmShareDenyWrite);
    TFileStream out(target, fmCreate);
    std::vector<unsigned char> buffer(kCopyBlock);
    for (;;) {
        const std::size_t n = in.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        if (out.Write(buffer.data(), n) != n) throw EFCreateError(target);
    }
}

constexpr std::string_view kPrivatePrefix = "q4edit-";
constexpr std::size_t kPrivateUniqueLength = 6;  // mkdtemp's XXXXXX

// A run killed before it could clean up leaves its directory, with a working
// copy as large as the save. Every live run holds its directory locked, and
// makes and locks it while holding the temporary folder itself locked, so a
// directory that can be locked here belongs to no live run.
void RemoveStalePrivateDirs(const std::filesystem::path& base) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != kPrivatePrefix.size() + kPrivateUniqueLength || !name.starts_with(kPrivatePrefix)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
        ::close(fd);
    }
}

}  // namespace

TMsgButton TCliPrompts::Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) {
    if (kind == TMsgKind::Error) {
        errors_.push_back(text);
    } else {
        // The only texts with bytes from the save in them are the layout
        // warning and the not-found text; the rest is ASCII or already UTF-8.
        const std::string shown = kind == TMsgKind::Warning ? Latin1ToUtf8(text) : text;
        std::cerr << ForTerminal(shown) << '\n';
    }
    for (const TMsgButton b : buttons)
        if (b == TMsgButton::Cancel) return b;
    return buttons.empty() ? TMsgButton::Ok : buttons.front();
}

TPrivateDir::TPrivateDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / (std::string(kPrivatePrefix) + "XXXXXX")).string();
    // Making and locking the directory, and tidying, happen under a lock on
    // the temporary folder, so no run can find another's directory unlocked.
    // Other runs hold that lock for moments only; when it cannot be had
    // within a few seconds, this run tidies nothing rather than wait.
    int baseLock = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int attempt = 0; baseLock >= 0 && ::flock(baseLock, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (attempt == 300) {
            ::close(baseLock);
            baseLock = -1;
            break;
        }
        ::usleep(10000);
    }
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
        lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_ >= 0) (void)::flock(lock_, LOCK_EX);
        if (baseLock >= 0) RemoveStalePrivateDirs(base);
    }
    if (baseLock >= 0) ::close(baseLock);
    if (path_.empty()) throw EFCreateError(pattern);
}

TPrivateDir::~TPrivateDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (lock_ >= 0) ::close(lock_);
}

std::string TPrivateDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

bool IsCompressedSaveName(std::string_view name) { return AsciiLower(ExtractFileExt(name)) == ".q4s"; }

std::string NameFromArgument(std::string_view utf8) {
    auto latin1 = Utf8ToLatin1(utf8);
    if (!latin1)
        throw UsageError("NAME: \"" + std::string(utf8) + "\": " + std::string(kNameOutsideLatin1));
    return *latin1;
}

std::string ShownText(std::string_view raw) { return Latin1ToUtf8(raw.substr(0, raw.find('\0'))); }

TSaveSession::TSaveSession(const std::string& save, TSessionOptions options)
    : workingCopy_(dir_.File("working.tmp")), compressed_(IsCompressedSaveName(save)) {
    session_ = std::make_unique<TEditingSession>(prompts_, options);
    if (compressed_) {
        try {
            // Through the session's codec, which keeps the gzip time stamp for
            // the compression that writes the result.
            session_->DecompressFile(save, workingCopy_);
        } catch (const EZLibError& e) {
            throw Exception(std::string("gZip Error :") + e.what());
        }
    } else {
        CopyPlain(save, workingCopy_);
    }
    session_->OpenWorkingCopy(workingCopy_, save);
}

TSaveSession::~TSaveSession() { session_.reset(); }

void TSaveSession::LoadHero(const std::string& latin1Name) {
    const std::size_t before = prompts_.Errors().size();
    if (session_->FindHero(latin1Name)) return;
    const std::vector<std::string>& errors = prompts_.Errors();
    const std::string notFound = HeroNotFoundMessage(latin1Name);
    for (std::size_t i = before; i < errors.size(); ++i)
        if (errors[i] == notFound) throw HeroNotFound(Latin1ToUtf8(notFound));
    throw Exception(errors.size() > before ? errors.back() : "The hero could not be loaded");
}

void TSaveSession::WriteTo(const std::string& target, bool compressed) {
    try {
        session_->WriteTo(target, compressed);
    } catch (const EZLibError& e) {
        throw Exception(std::string("gZip Error :") + e.what());
    }
}

std::uint32_t TSaveSession::ReadNumber(std::int32_t offset, std::size_t width) const {
    std::ifstream in(workingCopy_, std::ios::binary);
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (in && offset >= 0) {
        in.seekg(offset);
        in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(width));
    }
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace q4::cli
