// What the program asks of the desktop: the file manager's entry for the program (the desktop
// entry that stands for a "Send To" shortcut), and opening web pages and documents with the
// user's own applications. UI thread only.
#pragma once

#include <QString>

namespace tessarine {

// The folder where the file manager's shortcuts to programs live: the user's applications folder
// ($XDG_DATA_HOME/applications, or ~/.local/share/applications); empty when there is none.
QString SendToFolderPath();

// The shortcut's file in a folder: the application title and ".desktop".
QString ShortcutFilePath(const QString& folder);

// The Exec value that starts program with the one file or folder handed over, quoted and escaped
// as desktop entries require, so that no character of the path reaches a shell or a field code.
QString DesktopEntryExec(const QString& program);

// Makes the shortcut to the running program in the SendTo folder, replacing one that is there.
// Failures are ignored: no folder, no access.
void CreateSendToShortcut();

// What "Add to SendTo Menu" asks for: true makes the shortcut anew, false deletes it. Failures
// are ignored.
void SetSendToShortcut(bool present);

// Opens a web page in the user's browser. A failure is ignored.
void OpenWebPage(const QString& url);

// Opens the document dir + name (dir ending in "/"; empty: the program's data folder) with the
// user's application for it, if the file exists. A missing file or a failure to open is ignored.
void OpenDocument(const QString& dir, const QString& name);

}  // namespace tessarine
