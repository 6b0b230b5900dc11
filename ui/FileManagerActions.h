// The file managers' own context-menu actions that "Add to SendTo Menu" keeps: Thunar's Send To
// folder, a Dolphin service menu, Nautilus and Caja scripts and a Nemo action, each starting the
// program with the chosen files or folder. None of them is a desktop entry in an applications
// folder, so none can show as a second program in menus or become the opener of a file type.
// Pure functions of their arguments, plus the writer; UI thread (any thread for the pure ones).
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tessarine {

// One file of the actions: where it goes and what it holds.
struct FileManagerAction {
  QString path;        // the absolute file name
  QByteArray content;  // UTF-8
  bool executable;     // Dolphin (KF5.82 on, KF6) runs only executable service menus; scripts
};

// The theme name of the program's icon, the one the installed desktop entry uses.
inline constexpr char kProgramIconName[] = "example.orvandel.tessarine";

// The actions that start program, placed under dataHome ($XDG_DATA_HOME) and configHome
// ($XDG_CONFIG_HOME, where Caja keeps its scripts).
std::vector<FileManagerAction> FileManagerActions(const QString& program, const QString& dataHome,
                                                  const QString& configHome);

// The Exec value of a desktop entry that starts program with every chosen file (%F): quoted and
// escaped as desktop entries require, so that no character of the path reaches a shell or is
// read as a field code.
QString DesktopEntryExec(const QString& program);

// text as one word of a POSIX shell: in single quotes, each ' written as '\''.
QString ShellQuoted(const QString& text);

// True for the applications-folder entry that earlier versions wrote for the option, recognised
// by its content, so that an entry of the user's own under the same name is never deleted.
bool IsFormerSendToEntry(const QByteArray& content);

// Writes each action whole (a file manager never reads half a file) and gives it its mode, or
// deletes each one. Each file on its own: one that cannot be written or deleted is skipped.
void WriteFileManagerActions(const std::vector<FileManagerAction>& actions);
void RemoveFileManagerActions(const std::vector<FileManagerAction>& actions);

}  // namespace tessarine
