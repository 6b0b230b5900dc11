// urls-bench-window: the window's Scan URLs, offscreen, for the URL scan benchmark. Creates the
// main window, switches the finish message off, puts the list's path into its path field and clicks
// Scan; prints how many addresses the box holds and the scan's own rate.
//   urls-bench-window DATADIR LISTFILE
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>

#include "ui/MainWindow.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "ui/UrlScanPage.h"
#include "update/MakerSites.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: urls-bench-window DATADIR LISTFILE\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString dataDir = QString::fromLocal8Bit(argv[1]);
  if (!dataDir.endsWith(QLatin1Char('/'))) dataDir += QLatin1Char('/');
  // The update check that the window starts by itself stays on this machine: no server name.
  tessarine::Maker().updateHost.clear();
  tessarine::MainWindow form(QStringList{QStringLiteral("tessarine")}, nullptr, dataDir);
  form.show();
  form.settingsPage().finishMessageBox()->setChecked(false);
  form.urlScanPage().pathEdit()->setText(QString::fromLocal8Bit(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  form.urlScanPage().scanButton()->click();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%d addresses in %.3f s\n", form.urlScanPage().pane().LineCount(), took.count());
  return 0;
}
