// What the program asks of the desktop: the file manager's entry for the program (the desktop
// entry that stands for a "Send To" shortcut), and opening web pages and documents with the
// user's own applications. UI thread only.
#pragma once

#include <QString>

namespace tessarine {

// The special folder where the file manager's shortcuts to programs live: the user's
// applications folder ($XDG_DATA_HOME/applications, or ~/.local/share/applications).
inline constexpr int CSIDL_SENDTO = 9;

// The folder of a special folder id, or empty when there is none (an unknown id, or no home).
QString SpecialFolderPath(int folderId);

// The shortcut's file in a folder: the application title and ".desktop".
QString ShortcutFilePath(const QString& folder);

// The Exec value that starts program with the one file or folder handed over, quoted and escaped
// as desktop entries require, so that no character of the path reaches a shell or a field code.
QString DesktopEntryExec(const QString& program);

// Makes the shortcut to the running program in the special folder, replacing one that is there.
// Failures are ignored: no folder, no access.
void CreateSendToShortcut(int folderId);

// Opens a web page in the user's browser. A failure is ignored.
void OpenWebPage(const QString& url);

// Opens the document dir + name (dir ending in "/"; empty: the program's data folder) with the
// user's application for it, if the file exists. A missing file or a failure to open is ignored.
void OpenDocument(const QString& dir, const QString& name);

}  // namespace tessarine
