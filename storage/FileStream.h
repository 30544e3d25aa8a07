#pragma once

#include <cstdint>
#include <string>

#include "storage/Platform.h"
#include "storage/Stream.h"

namespace q4 {

// Open modes, in the usual file-stream terms. The editor uses exactly four
// combinations: fmOpenRead | fmShareDenyWrite (0x20), fmOpenReadWrite |
// fmShareDenyWrite (0x22), fmOpenRead | fmShareDenyNone (0x40: a file that
// is not ours, such as a save, read while others may write it) and fmCreate
// (0xFFFF).
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
inline constexpr std::uint16_t fmCreate = 0xFFFF;

// A stream on a named file (UTF-8 name), always binary. The sharing each mode
// names is the platform layer's (storage/Platform.h): share modes on Windows,
// flock(2) locks on POSIX.
// Failures to open raise EFOpenError ("Cannot open file %s"), failures to
// create EFCreateError ("Cannot create file %s"), with the name as passed.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, std::uint16_t mode);
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Seek(std::int64_t offset) override;
    [[nodiscard]] std::int64_t Position() const override { return pos_; }
    // Throws EReadError when the system cannot tell the size.
    [[nodiscard]] std::int64_t Size() const override;

    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    [[nodiscard]] platform::TNativeHandle Handle() const { return handle_; }

    // Forces what was written out to the disk. Returns false on failure.
    [[nodiscard]] bool Flush();

    // From now on, each time another `step` bytes have been written, asks the
    // system to start writing them to the disk (platform::StartWriteBack), so
    // that the disk works while the writer computes and Flush() finds little
    // left to wait for. For files that will be flushed when complete.
    void StartWriteBackEvery(std::int64_t step) { writeBackStep_ = step; }

    // Why the last failed write or flush failed, when the player can act on
    // it (platform::CauseText); empty otherwise.
    [[nodiscard]] std::string FailureCause() const { return platform::CauseText(failure_); }

private:
    std::string fileName_;
    platform::TNativeHandle handle_ = platform::kNoHandle;
    std::int64_t pos_ = 0;
    int failure_ = 0;  // the system's code of the last failed write or flush
    std::int64_t writeBackStep_ = 0;  // 0: the system decides when to write back
    std::int64_t writeBackFrom_ = 0;  // where the range not yet handed to the disk starts
};

// Copies the file source into out from out's position on, block by block.
// Throws EFOpenError for the source, EFCreateError(outName) when out takes
// less than it is given (a full disk).
void CopyFileInto(const std::string& source, TStream& out, const std::string& outName);

// Copies the rest of in to out in large blocks. Throws EFCreateError(outName),
// with the file's cause where out is a file, when a write fails.
void CopyStreamInto(TStream& in, TStream& out, const std::string& outName);

}  // namespace q4
