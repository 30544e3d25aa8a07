/*
 * Reads and writes a named file through the platform layer at a position the stream keeps itself,
 * passing an explicit offset with each call. Reads report system errors by throwing, while writes
 * return a short count and keep the error code for FailureCause. The copy functions rest on both:
 * they read until nothing comes back and turn a short write into EFCreateError.
 */
#include "storage/FileStream.h"

#include "storage/AlignedBuffer.h"
#include "storage/Exceptions.h"

namespace q4 {

namespace {

// Whole files are copied in blocks of this size.
constexpr std::size_t kCopyBlockSize = std::size_t{1} << 20;

platform::TOpenMode OpenModeOf(std::uint16_t mode) {
    // fmCreate must be tested first: its masked bits, 0xF0 and 0x3, match neither test below, so
    // it would end up as ReadDenyWrite.
    if (mode == fmCreate) return platform::TOpenMode::Create;
    if ((mode & 0xF0) == fmShareDenyNone) return platform::TOpenMode::ReadShared;
    return (mode & 0x3) == fmOpenReadWrite ? platform::TOpenMode::ReadWriteDenyWrite
                                           : platform::TOpenMode::ReadDenyWrite;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode)
    : fileName_(fileName), handle_(q4_platform_open(fileName.c_str(), static_cast<int>(OpenModeOf(mode)))) {
    // A throw from here skips the destructor, so CloseFile is not called for a handle that was
    // never opened.
    if (handle_ == platform::kNoHandle) {
        const std::string cause = platform::CauseText(platform::LastErrorCode());
        if (mode == fmCreate) throw EFCreateError(fileName, cause);
        throw EFOpenError(fileName, cause);
    }
}

TFileStream::~TFileStream() { platform::CloseFile(handle_); }

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // One call may deliver less than asked, so the loop goes on until count is reached or a call
    // returns 0 at the end of the file. pos_ moves only afterwards, so an error leaves the
    // position where it was.
    while (done < count) {
        const std::int64_t n =
            q4_platform_read(fileName_.c_str(), handle_, out + done, count - done, pos_ + static_cast<std::int64_t>(done));
        if (n < 0) throw EReadError("Read error on file " + fileName_ + ": " + platform::LastErrorText());
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    pos_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t n = q4_platform_write(fileName_.c_str(), handle_, in + done, count - done,
                                                 pos_ + static_cast<std::int64_t>(done));
        if (n <= 0) {
            // A write that takes nothing without an error stores 0, which replaces the code of any
            // earlier failure.
            failure_ = n < 0 ? platform::LastErrorCode() : 0;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Bytes written before a failure still count, in the position as well as in the result.
    pos_ += static_cast<std::int64_t>(done);
    // The range may exceed the step, as it is checked once per Write: with a step of 4 MiB and
    // writes of 3 MiB, the second write hands over 6 MiB.
    if (writeBackStep_ > 0 && pos_ - writeBackFrom_ >= writeBackStep_) {
        platform::StartWriteBack(handle_, writeBackFrom_, pos_ - writeBackFrom_);
        writeBackFrom_ = pos_;
    }
    return done;
}

// Only the number changes, with no system call; a negative offset becomes 0, and one past the end
// is kept.
void TFileStream::Seek(std::int64_t offset) { pos_ = offset < 0 ? 0 : offset; }

std::int64_t TFileStream::Size() const {
    // A size that cannot be had is a read error, not an empty file: 0 would
    // read as "no hero here" or "runs past the end".
    const std::int64_t size = platform::FileSize(handle_);
    if (size < 0) throw EReadError("Cannot read the size of file " + fileName_ + ": " + platform::LastErrorText());
    return size;
}

bool TFileStream::Flush() {
    if (q4_platform_flush(fileName_.c_str(), handle_) == 0) return true;
    failure_ = platform::LastErrorCode();
    return false;
}

void CopyFileInto(const std::string& source, TStream& out, const std::string& outName) {
    TFileStream in(source, fmOpenRead | fmShareDenyWrite);
    CopyStreamInto(in, out, outName);
}

void CopyStreamInto(TStream& in, TStream& out, const std::string& outName) {
    TAlignedBuffer buffer(kCopyBlockSize);
    for (;;) {
        const std::size_t n = in.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        if (out.Write(buffer.data(), n) != n) {
            // Only a file stream records a cause; for other streams the message carries no reason.
            const auto* file = dynamic_cast<const TFileStream*>(&out);
            throw EFCreateError(outName, file != nullptr ? file->FailureCause() : std::string());
        }
    }
}

}  // namespace q4
