// The program body: the application, its title, the three windows, the message loop.
#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "read/Documents.h"
#include "ui/AboutDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/UpdateAvailableDialog.h"
#include "update/UpdateCheck.h"

namespace {

// The icon of the installed desktop entry, at every size drawn, so that no size is scaled.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/apps/example.orvandel.tessarine.png").arg(size),
                 QSize(size, size));
  }
  return icon;
}

int Run(int argc, char** argv) {
  QApplication application(argc, argv);
  tessarine::SetApplicationTitle();
  // Lets the desktop match the window to the installed entry, its name and icon.
  QApplication::setDesktopFileName(QStringLiteral("example.orvandel.tessarine"));
  QApplication::setWindowIcon(ProgramIcon());
  tessarine::MainWindow window(QApplication::arguments());
  tessarine::AboutDialog about;
  tessarine::UpdateAvailableDialog updateAvailable;
  window.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  // The program does not wait for an update check still asking the server: everything it keeps
  // is written by now, and the exit-time clean-up of the TLS library must not run under the
  // worker's feet.
  if (tessarine::RunningUpdateChecks() > 0) {
    tessarine::EndDocumentReaders();
    std::_Exit(code);
  }
  return code;
}
