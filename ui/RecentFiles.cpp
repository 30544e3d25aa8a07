/*
 * Keeps a short list of full file names without duplicates, newest first, and makes numbered menu
 * captions from it. Add, Remove and MoveToTop find an entry through IndexOf, which compares names
 * as files rather than as text, so two spellings of one file share an entry.
 */
#include "ui/RecentFiles.h"

#include <QFileInfo>

#include "storage/FileNames.h"
#include "ui/TextConversion.h"

namespace q4::ui {

qsizetype TRecentFiles::IndexOf(const QString& name) const {
    const std::string wanted = ToFileSystem(name);
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (SameFileName(ToFileSystem(entries_[i]), wanted)) return i;
    return -1;
}

void TRecentFiles::Add(const QString& name) {
    if (name.isEmpty()) return;
    const QString full = FromFileSystem(ExpandFileName(ToFileSystem(name)));
    const qsizetype at = IndexOf(full);
    // Taking the old entry out first keeps the file from appearing twice, and a repeated name from
    // pushing another entry off the end.
    if (at >= 0) entries_.removeAt(at);
    entries_.prepend(full);
    while (entries_.size() > kMaxEntries) entries_.removeLast();
}

void TRecentFiles::Remove(const QString& name) {
    const qsizetype at = IndexOf(name);
    if (at >= 0) entries_.removeAt(at);
}

void TRecentFiles::MoveToTop(const QString& name) {
    const qsizetype at = IndexOf(name);
    // Greater than 0 skips both a name that is not listed (-1) and one already at the top (0).
    if (at > 0) entries_.move(at, 0);
}

QStringList TRecentFiles::Captions() const {
    QStringList captions;
    for (qsizetype i = 0; i < entries_.size(); ++i)
    {
        // A "&" of the name is shown as it is, not taken as an accelerator.
        QString title = QFileInfo(entries_[i]).fileName();
        // Done before the title joins the caption, whose own "&" must stay single: "a&b.q4s" as
        // first entry gives "&1 a&&b.q4s".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        captions << QStringLiteral("&%1 %2").arg(i + 1).arg(title);
    }
    return captions;
}

}  // namespace q4::ui
