#pragma once

#include <QString>
#include <QStringList>

namespace q4::ui {

// The list of saves closed during this run, most recent first, at most five
// full names. Never stored. Names are compared as file names after expansion
// to a full path, without regard to letter case.
class TRecentFiles {
public:
    static constexpr int kMaxEntries = 5;

    // Expands name to a full path; an entry naming the same file moves to the
    // top and takes the new text, otherwise the name is inserted at the top.
    // Entries beyond the fifth drop out at the bottom.
    void Add(const QString& name);
    // Deletes the entry naming the same file, if there is one.
    void Remove(const QString& name);
    // Moves the entry naming the same file to the top (a click does this
    // before it is handled).
    void MoveToTop(const QString& name);

    [[nodiscard]] const QStringList& Entries() const { return entries_; }
    // The menu captions: "&1 " + the file's name without its folder, ...
    [[nodiscard]] QStringList Captions() const;

private:
    [[nodiscard]] qsizetype IndexOf(const QString& name) const;

    QStringList entries_;
};

}  // namespace q4::ui
