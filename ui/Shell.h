// What the program asks of the desktop: the file managers' actions that stand for a "Send To"
// shortcut, and opening web pages and documents with the user's own applications. UI thread
// only.
#pragma once

#include <QString>

namespace tessarine {

// What "Add to SendTo Menu" asks for: true makes the file managers' actions for the running
// program anew, false deletes them. Either way an applications-folder entry that earlier versions
// made for the option goes, so that menus show one Tessarine. $XDG_DATA_HOME and
// $XDG_CONFIG_HOME are honoured. Failures are ignored: no folder, no access.
void SetSendToShortcut(bool present);

// Opens a web page in the user's browser. A failure is ignored.
void OpenWebPage(const QString& url);

// Opens the document dir + name (dir ending in "/"; empty: the program's data folder) with the
// user's application for it, if the file exists. A missing file or a failure to open is ignored.
void OpenDocument(const QString& dir, const QString& name);

}  // namespace tessarine
