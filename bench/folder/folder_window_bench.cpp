// Times the window's folder scan as a user runs it: the real MainWindow (offscreen when the
// platform says so), the folder typed into its path field, the finish message switched off, Scan
// clicked. Prints the addresses found and the seconds from the click until Scan is enabled again;
// with a second argument, writes the box's lines there (LF ends), to compare with tessarine-cli's
// output.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "ui/FolderScanPage.h"
#include "ui/MainWindow.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "update/MakerSites.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: folder-window-bench DIR [OUT]\n");
    return 2;
  }
  // The update check that the window starts by itself stays on this machine: no server name.
  tessarine::Maker().updateHost.clear();
  tessarine::MainWindow form(QStringList{QStringLiteral("tessarine")});
  form.show();
  form.settingsPage().finishMessageBox()->setChecked(false);
  form.pages()->setCurrentIndex(1);
  form.folderScanPage().pathEdit()->setText(arguments.at(1));
  QApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  form.folderScanPage().scanButton()->click();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

  std::printf("%d addresses in %.3f s\n", form.folderScanPage().pane().LineCount(), seconds);
  if (arguments.size() > 2) {
    QFile out(arguments.at(2));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(form.folderScanPage()
                  .pane()
                  .Text()
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                  .toUtf8());
  }
  return 0;
}
