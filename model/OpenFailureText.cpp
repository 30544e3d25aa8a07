#include "model/OpenFailureText.h"

#include "storage/Exceptions.h"
#include "storage/FileNames.h"
#include "storage/CodecTypes.h"

namespace q4 {

namespace {

// The explanation of a codec failure while the chosen save was unpacked.
std::string CodecExplanation(const std::string& shown, TCodecFault fault) {
    const std::string damaged = shown + " is damaged or incomplete";
    switch (fault) {
        case TCodecFault::DataEndsEarly: return damaged + " (the compressed data ends early).";
        case TCodecFault::DataCorrupt: return damaged + " (the compressed data is corrupt).";
        case TCodecFault::CrcMismatch: return damaged + " (its data does not match its check sum).";
        case TCodecFault::SizeMismatch: return damaged + " (its data does not match its stored length).";
        case TCodecFault::ReadFailed: return shown + " could not be read to the end.";
        case TCodecFault::WriteFailed: return shown + " could not be unpacked: its working copy could not be written.";
        case TCodecFault::OutOfMemory: return "There is not enough memory to unpack " + shown + ".";
        case TCodecFault::Other: break;
    }
    return shown + " could not be unpacked.";
}

std::string Explanation(const std::string& chosen, const std::exception& failure) {
    const std::string shown = ExtractFileName(chosen);
    if (const auto* codec = dynamic_cast<const EZLibError*>(&failure)) return CodecExplanation(shown, codec->Fault());
    if (const auto* open = dynamic_cast<const EFOpenError*>(&failure)) {
        // Opening a .q4s reads the chosen file and then opens its working
        // copy; a .tmp is its own working copy.
        if (SameFileName(open->FileName(), chosen) || IsSameFile(open->FileName(), chosen))
            return shown + " could not be opened.";
        return "The working copy of " + shown + " could not be opened.";
    }
    if (dynamic_cast<const EFCreateError*>(&failure) != nullptr)
        return "The working copy of " + shown + " could not be made.";
    // The read that failed may be the working copy's: the cause below names
    // the file.
    if (dynamic_cast<const EReadError*>(&failure) != nullptr || dynamic_cast<const ERangeError*>(&failure) != nullptr)
        return shown + " could not be opened: a file could not be read.";
    return shown + " could not be opened.";
}

}  // namespace

std::string OpenFailureText(const std::string& chosen, const std::exception& failure) {
    return Explanation(chosen, failure) + "\r\rCannot open File " + chosen + "\r" + failure.what();
}

std::string NotASaveText(const std::string& chosen) {
    return ExtractFileName(chosen) + " is not a saved game of Quellmark IV.\r\rInvalid file format";
}

}  // namespace q4
