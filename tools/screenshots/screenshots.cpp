// Makes the pictures of the scan pages shown in the README: the real window, offscreen, after
// real scans of the example text that the repository ships.
//
// Usage: tessarine-screenshots EXAMPLES_DIR OUTPUT_DIR
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "ui/FileScanPage.h"
#include "ui/FolderScanPage.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPage.h"
#include "ui/TextScanPage.h"
#include "ui/UrlScanPage.h"
#include "update/MakerSites.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EXAMPLES_DIR OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  // The user's own options and filter are neither read nor changed.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString examples = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
  QDir().mkpath(output);

  // The update check that the window starts by itself stays on this machine: no server name.
  tessarine::Maker().updateHost.clear();
  tessarine::MainWindow form({QStringLiteral("tessarine")});
  form.settingsPage().finishMessageBox()->setChecked(false);  // no finish message to answer
  form.resize(900, 640);
  form.show();

  auto grab = [&](int page, const QString& name) {
    form.pages()->setCurrentIndex(page);
    QApplication::processEvents();
    const QString path = output + QLatin1Char('/') + name;
    if (!form.grab().save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
  };

  bool ok = true;
  form.fileScanPage().pathEdit()->setText(examples + QStringLiteral("/sample.txt"));
  form.fileScanPage().scanButton()->click();
  ok &= grab(0, QStringLiteral("scan-file.png"));

  QFile sample(examples + QStringLiteral("/sample.txt"));
  sample.open(QIODevice::ReadOnly);
  form.pages()->setCurrentIndex(2);
  form.textScanPage().textInput()->setPlainText(QString::fromUtf8(sample.readAll()));
  form.textScanPage().scanButton()->click();
  ok &= grab(2, QStringLiteral("scan-text.png"));

  form.folderScanPage().pathEdit()->setText(examples);
  if (form.folderScanPage().scanButton()->isEnabled()) form.folderScanPage().scanButton()->click();
  ok &= grab(1, QStringLiteral("scan-folders.png"));

  form.urlScanPage().pathEdit()->setText(examples + QStringLiteral("/urls.txt"));
  ok &= grab(3, QStringLiteral("scan-urls.png"));
  return ok ? 0 : 1;
}
