#include "ui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "engine/DataFolder.h"
#include "ui/MessageBoxes.h"

namespace tessarine {

namespace {

// The running program's file, even when started through a link.
QString RunningProgramPath() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// A value of a desktop entry's string field: backslashes and line breaks escaped.
QString EntryValue(QString text) {
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  return text;
}

}  // namespace

QString SendToFolderPath() {
  return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString ShortcutFilePath(const QString& folder) {
  return QStringLiteral("%1/%2.desktop").arg(folder, QString::fromLatin1(kApplicationTitle));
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
  return EntryValue(QStringLiteral("\"%1\" %f").arg(quoted));
}

void CreateSendToShortcut() {
  const QString program = RunningProgramPath();
  const QString folder = SendToFolderPath();
  if (program.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder)) return;
  const QString directory = QFileInfo(program).absolutePath() + QLatin1Char('/');
  const QString title = QString::fromLatin1(kApplicationTitle);
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=%1\n"
                            "Comment=Find the e-mail addresses in a file or folder\n"
                            "Exec=%2\n"
                            "Path=%3\n"
                            "MimeType=text/plain;application/octet-stream;inode/directory;\n"
                            "Terminal=false\n")
                            .arg(title, DesktopEntryExec(program), EntryValue(directory));
  // Replaced whole: a file manager never reads half an entry.
  QSaveFile file(ShortcutFilePath(folder));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(entry.toUtf8());
  file.commit();
}

void SetSendToShortcut(bool present) {
  if (present) {
    CreateSendToShortcut();
    return;
  }
  const QString folder = SendToFolderPath();
  if (folder.isEmpty()) return;
  QFile::remove(ShortcutFilePath(folder));  // a failed delete is ignored
}

void OpenWebPage(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

void OpenDocument(const QString& dir, const QString& name) {
  const QString path = (dir.isEmpty() ? QString::fromStdString(DataDir()) : dir) + name;
  if (!QFileInfo(path).isFile()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tessarine
