#pragma once

#include <QString>

namespace q4::ui {

// The game's saved-games folder: its installation folder ("AppPath" in the
// group "1.0" of the game's settings) followed directly by "games/", with the
// system's separators ("\" on Windows). Read only, once at start-up, never
// written.
//
// On Windows it is the registry value AppPath of the key
// HKEY_LOCAL_MACHINE\SOFTWARE\Farreach\Quellmark IV\1.0 (in the registry's
// 32-bit view, where the 32-bit game writes it); elsewhere the key
// "1.0/AppPath" of the settings of organisation "Farreach", application
// "Quellmark IV" (on Linux ~/.config/Farreach/Quellmark IV.conf, falling back
// to the system-wide /etc/xdg/Farreach/Quellmark IV.conf).
//
// A missing group gives "" (no folder); a group without AppPath gives the
// relative folder "games/"; a value that is not a text gives "".
[[nodiscard]] QString SavedGamesFolder();

// The registry key that SavedGamesFolder reads on Windows, given as QSettings
// names a key ("HKEY_CURRENT_USER\\Software\\..."). The GUI tests point it to
// a key of their own, as QSettings::setPath points the settings files on
// other systems; the program never calls it.
void SetGameRegistryKey(const QString& key);

// The save that a command-line argument names: the folder, "/", then the
// argument, with ".q4s" appended when the argument has no extension, with the
// system's separators. An absolute argument is taken as it is (with the same
// extension rule), and with no folder configured the argument is relative to
// the current folder.
[[nodiscard]] QString StartupFileName(const QString& folder, const QString& argument);

// A file name as the window shows it: a run of separators inside the name
// (the "games\\abc.q4s" that StartupFileName makes of a folder ending in one)
// shown as one, with the system's separators. The leading pair of a network
// name ("\\server\share") is kept. The system takes both spellings for the
// same file; only the shown text changes.
[[nodiscard]] QString DisplayedFileName(const QString& name);

}  // namespace q4::ui
