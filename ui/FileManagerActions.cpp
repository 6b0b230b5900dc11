#include "ui/FileManagerActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "ui/MessageBoxes.h"

namespace tessarine {

namespace {

const QString kComment = QStringLiteral("Find the e-mail addresses in the chosen files or folder");

// A value of a desktop entry's string field: backslashes and line breaks escaped.
QString EntryValue(QString text) {
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  return text;
}

QString Title() {
  return QString::fromLatin1(kApplicationTitle);
}

QString IconName() {
  return QString::fromLatin1(kProgramIconName);
}

// Thunar lists every entry of its Send To folder for every selection; %F takes them all in one
// start, where %f would start one window per file.
QByteArray ThunarSendTo(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Version=1.0\n"
             "Name=%1\n"
             "Comment=%2\n"
             "Icon=%3\n"
             "Exec=%4\n"
             "Terminal=false\n")
      .arg(Title(), kComment, IconName(), DesktopEntryExec(program))
      .toUtf8();
}

// all/all offers it for files and folders alike.
QByteArray DolphinServiceMenu(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Service\n"
             "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
             "MimeType=all/all;\n"
             "Actions=scanWithTessarine;\n"
             "\n"
             "[Desktop Action scanWithTessarine]\n"
             "Name=%1\n"
             "Icon=%2\n"
             "Exec=%3\n")
      .arg(Title(), IconName(), DesktopEntryExec(program))
      .toUtf8();
}

// Nemo fills %F in as text, each path in the quotes asked for, and splits the line as a shell
// would without running one: nothing in a name is ever executed.
QByteArray NemoAction(const QString& program) {
  return QStringLiteral(
             "[Nemo Action]\n"
             "Name=%1\n"
             "Comment=%2\n"
             "Icon-Name=%3\n"
             "Exec=%4 %F\n"
             "Quote=double\n"
             "Selection=notnone\n"
             "Extensions=any;\n")
      .arg(Title(), kComment, IconName(), ShellQuoted(program))
      .toUtf8();
}

// Nautilus and Caja run a script from their scripts folder in the folder they show, with the
// chosen names as its arguments, relative to it. Each is made absolute, so that no name can be
// read as an option, and all go on to the program as they are: never through eval or an
// unquoted expansion. With nothing chosen, the folder shown is the one sent.
QByteArray ManagerScript(const QString& program) {
  return QStringLiteral(
             "#!/bin/sh\n"
             "# %1: %2. Kept by the program's \"Add to SendTo Menu\" option.\n"
             "for path do\n"
             "  case $path in\n"
             "    /*) ;;\n"
             "    *) path=$PWD/$path ;;\n"
             "  esac\n"
             "  set -- \"$@\" \"$path\"\n"
             "  shift\n"
             "done\n"
             "[ $# -gt 0 ] || set -- \"$PWD\"\n"
             "exec %3 \"$@\"\n")
      .arg(Title(), kComment, ShellQuoted(program))
      .toUtf8();
}

QString LineValue(const QStringList& lines, const QString& key) {
  for (const QString& line : lines) {
    if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  }
  return QString();
}

}  // namespace

std::vector<FileManagerAction> FileManagerActions(const QString& program, const QString& dataHome,
                                                  const QString& configHome) {
  const QString entryName = IconName() + QStringLiteral(".desktop");
  return {
      {dataHome + QStringLiteral("/Thunar/sendto/") + entryName, ThunarSendTo(program), false},
      {dataHome + QStringLiteral("/kio/servicemenus/") + entryName, DolphinServiceMenu(program),
       true},
      {dataHome + QStringLiteral("/nautilus/scripts/") + Title(), ManagerScript(program), true},
      {configHome + QStringLiteral("/caja/scripts/") + Title(), ManagerScript(program), true},
      {dataHome + QStringLiteral("/nemo/actions/") + IconName() + QStringLiteral(".nemo_action"),
       NemoAction(program), false},
  };
}

QString DesktopEntryExec(const QString& program) {
  // Inside the quotes, ", `, $ and \ take a backslash; a % of the path is doubled so that it
  // is not read as a field code. Then the whole is escaped once more as a string value.
  QString quoted;
  for (const QChar c : program) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
  }
  return EntryValue(QStringLiteral("\"%1\" %F").arg(quoted));
}

QString ShellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool IsFormerSendToEntry(const QByteArray& content) {
  const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
  const QString exec = LineValue(lines, QStringLiteral("Exec"));
  return lines.value(0) == QStringLiteral("[Desktop Entry]") &&
         LineValue(lines, QStringLiteral("Name")) == Title() &&
         LineValue(lines, QStringLiteral("Comment")) ==
             QStringLiteral("Find the e-mail addresses in a file or folder") &&
         exec.startsWith(QLatin1Char('"')) && exec.endsWith(QStringLiteral("\" %f"));
}

void WriteFileManagerActions(const std::vector<FileManagerAction>& actions) {
  for (const FileManagerAction& action : actions) {
    if (!QDir().mkpath(QFileInfo(action.path).absolutePath())) continue;
    QSaveFile file(action.path);
    if (!file.open(QIODevice::WriteOnly)) continue;
    file.write(action.content);
    if (!file.commit()) continue;
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (action.executable) {
      mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    }
    QFile::setPermissions(action.path, mode);
  }
}

void RemoveFileManagerActions(const std::vector<FileManagerAction>& actions) {
  for (const FileManagerAction& action : actions) QFile::remove(action.path);
}

}  // namespace tessarine
