#include "model/WorkingCopyContents.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/Latin1.h"
#include "model/SaveDiff.h"
#include "model/SaveHeader.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/Platform.h"

namespace q4 {

namespace {

// Beyond this many, the heroes are counted rather than named: the question
// stays readable.
constexpr std::size_t kNamedHeroes = 8;

// "2025-03-04 at 14:05", the file's modification time in local time.
std::optional<std::string> ModifiedLocalTime(const std::string& name) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(platform::PathFromUtf8(name), ec);
    if (ec) return std::nullopt;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &seconds) != 0) return std::nullopt;
#else
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
#endif
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d at %H:%M", &local) == 0) return std::nullopt;
    return std::string(text);
}

// A stored name as it is shown: up to its first zero byte, as UTF-8 (the
// messages carry file names in UTF-8 too).
std::string ShownName(const std::string& raw) { return Latin1ToUtf8(raw.substr(0, raw.find('\0'))); }

// The heroes whose records differ between the save and the copy, or that
// only the copy holds, in the order of the copy. Throws when the saves
// cannot be read or compared.
std::vector<std::string> ChangedHeroes(const std::string& save, const std::string& workingCopy) {
    // The save is decompressed into a folder of this call's own, by a codec
    // of its own: the session's keeps the time stamp of the save it opens.
    const platform::TPrivateFolder scratch("q4editor-");
    TFileStream compressed(save, fmOpenRead | fmShareDenyNone);
    TFileStream saved(scratch.Path() + "/save.tmp", fmCreate);
    TgZip codec;
    RunCodecIntoFile(codec, TCodecOperation::Decompress, compressed, saved);
    TFileStream copy(workingCopy, fmOpenRead | fmShareDenyNone);
    const std::optional<TSaveHeader> savedHeader = LoadSaveHeader(saved);
    const std::optional<TSaveHeader> copyHeader = LoadSaveHeader(copy);
    if (!savedHeader || !copyHeader) throw std::runtime_error("not a save");
    const TSaveFieldsDiff diff = CompareSaveFields(saved, *savedHeader, copy, *copyHeader);
    std::vector<std::string> names;
    for (const THeroDiff& hero : diff.Heroes) names.push_back(ShownName(hero.Name));
    for (const THeroRecordInfo& hero : diff.OnlyInB) names.push_back(ShownName(hero.Name));
    return names;
}

std::string ListOfNames(const std::vector<std::string>& names) {
    const std::size_t named = names.size() > kNamedHeroes ? kNamedHeroes - 1 : names.size();
    std::string text;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    if (named < names.size()) text += " and " + std::to_string(names.size() - named) + " more";
    return text;
}

}  // namespace

std::string DescribeWorkingCopy(const std::string& save, const std::string& workingCopy) {
    try {
        const std::optional<std::string> when = ModifiedLocalTime(workingCopy);
        if (!when) return {};
        std::string text = "It was last written on " + *when;
        try {
            const std::vector<std::string> heroes = ChangedHeroes(save, workingCopy);
            if (heroes.empty())
                text += " and changes no hero";
            else
                text += (heroes.size() == 1 ? " and changes the hero " : " and changes the heroes ") +
                        ListOfNames(heroes);
        } catch (const std::exception&) {
            // What it holds cannot be told: the time alone still helps.
        }
        return text + ".";
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace q4
