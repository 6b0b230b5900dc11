// Drives the real window offscreen for the window benchmarks:
//   window-bench startup          build the window, show it, wait until it is on screen, exit
//   window-bench scan FILE        Scan File on FILE; prints seconds, addresses and the longest
//                                 gap between two runs of the event loop during the scan
//   window-bench fill N           Scan Text of N distinct addresses; prints seconds
// The options and filter of a private, empty config folder are used.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <cstring>

#include "ui/FileScanPage.h"
#include "ui/MainWindow.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "ui/TextScanPage.h"
#include "update/MakerSites.h"

namespace {

// Records the longest time between two ticks of a zero-interval timer: how long the event loop
// went without running while the scan worked.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0 && now - last_ > longest_) longest_ = now - last_;
      last_ = now;
    });
  }
  void Start() {
    clock_.start();
    last_ = -1;
    longest_ = 0;
    timer_.start();
  }
  double StopMs() {
    timer_.stop();
    const qint64 now = clock_.nsecsElapsed();
    if (last_ >= 0 && now - last_ > longest_) longest_ = now - last_;
    return longest_ / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const char* mode = argc > 1 ? argv[1] : "";
  // The update check that the window starts by itself stays on this machine: no server name.
  tessarine::Maker().updateHost.clear();
  tessarine::MainWindow form({QStringLiteral("tessarine")});
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  if (std::strcmp(mode, "startup") == 0) return 0;

  form.settingsPage().finishMessageBox()->setChecked(false);
  if (std::strcmp(mode, "scan") == 0 && argc == 3) {
    form.fileScanPage().pathEdit()->setText(QString::fromLocal8Bit(argv[2]));
    StallMeter stalls;
    QElapsedTimer clock;
    stalls.Start();
    clock.start();
    form.fileScanPage().scanButton()->click();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double longestMs = stalls.StopMs();
    std::printf("seconds=%.3f addresses=%d longest_stall_ms=%.1f\n", seconds,
                form.fileScanPage().pane().LineCount(), longestMs);
    return 0;
  }
  if (std::strcmp(mode, "fill") == 0 && argc == 3) {
    const int count = std::atoi(argv[2]);
    QString text;
    text.reserve(count * 24);
    for (int i = 0; i < count; ++i) text += QStringLiteral("user%1@example.com\n").arg(i);
    form.textScanPage().textInput()->setPlainText(text);
    QElapsedTimer clock;
    clock.start();
    form.textScanPage().scanButton()->click();
    std::printf("seconds=%.3f addresses=%d\n", clock.nsecsElapsed() / 1e9,
                form.textScanPage().pane().LineCount());
    return 0;
  }
  std::fprintf(stderr, "usage: window-bench startup | scan FILE | fill N\n");
  return 2;
}
