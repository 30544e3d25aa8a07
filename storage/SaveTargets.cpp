/*
 * Resolves a save's name through links and judges, from one look at the target's facts, whether a
 * rename may replace it.
 */
#include "storage/SaveTargets.h"

#include "storage/Exceptions.h"
#include "storage/Platform.h"

namespace q4 {

std::string RealSaveName(const std::string& name) { return platform::FinalLinkTarget(name); }

std::string ReplaceRefusal(const std::string& target) {
    const platform::TFileFacts facts = platform::FactsOf(target);
    switch (facts.Kind) {
        case platform::TFileKind::Missing: return {};
        case platform::TFileKind::Folder: return "It is a folder.";
        case platform::TFileKind::Other: return "It is not a regular file.";
        case platform::TFileKind::Regular: break;
    }
    // Tested before the name count, so a read-only file with hard links reports only this cause.
    if (facts.ReadOnly) return kReadOnlyCause;
    // The count includes target itself: 1 passes, 2 means one other name.
    if (facts.NameCount > 1)
        return "It has other names (hard links), which would keep the old version; remove them first, or save "
               "under another name.";
    return {};
}

}  // namespace q4
