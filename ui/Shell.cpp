/*
 * Passes requests to the desktop through Qt and the file manager helpers, returning early where a
 * folder, program path or file is missing.
 */
#include "ui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "engine/DataFolder.h"
#include "ui/FileManagerActions.h"
#include "ui/MessageBoxes.h"

namespace tessarine {

namespace {

// The running program's file, even when started through a link.
QString RunningProgramPath() {
  // The kernel's link to the running executable is resolved to a real path; the result is empty
  // when that file no longer exists.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace

void SetSendToShortcut(bool present) {
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString configHome =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (dataHome.isEmpty() || configHome.isEmpty()) return;
  const QString former = dataHome + QStringLiteral("/applications/") +
                         QString::fromLatin1(kApplicationTitle) + QStringLiteral(".desktop");
  QFile formerEntry(former);
  // Only a file recognised by its first 65536 bytes is deleted, so another entry of the same name
  // stays.
  if (formerEntry.open(QIODevice::ReadOnly) && IsFormerSendToEntry(formerEntry.read(64 * 1024))) {
    formerEntry.close();
    QFile::remove(former);
  }
  const QString program = RunningProgramPath();
  // Making actions needs the program's path; removing them goes on without it.
  if (present && program.isEmpty()) return;
  const std::vector<FileManagerAction> actions = FileManagerActions(program, dataHome, configHome);
  if (present) {
    WriteFileManagerActions(actions);
  } else {
    RemoveFileManagerActions(actions);
  }
}

void OpenWebPage(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

void OpenDocument(const QString& dir, const QString& name) {
  const QString path = (dir.isEmpty() ? QString::fromStdString(DataDir()) : dir) + name;
  // A folder of that name is turned away here as well as a missing file.
  if (!QFileInfo(path).isFile()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tessarine
