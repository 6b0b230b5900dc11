// The window's folder scan at millions of addresses, measured from inside the real window:
//
//   window-scale-bench DIR [--ops] [--out FILE]
//   window-scale-bench --idle SECONDS
//
// Creates MainWindow (offscreen unless the platform says otherwise), switches the finish message
// off, types DIR into the folder box and clicks Scan. Meanwhile a 10 ms timer measures its own
// lateness: how long the event loop stood still, which a user sees as a frozen window. Prints
// one line of key=value figures: the seconds from the click until Scan is enabled again, the
// addresses, the timer's longest and 99th-percentile lateness, and the peak resident memory.
// With --ops it then times what a user does with the full box, each to the end of the repaint
// it causes: scrolling, selecting by keys and mouse, Select All, Export and Clipboard (the save
// dialog is answered by code). An export that goes on in the background is timed to the
// complete file too, with the window's longest standstill meanwhile. With --out it writes the box's
// text there as Export does (CR LF ends), to compare with tessarine-cli's output. --idle runs the
// probe alone on the idle window: how late the timer comes on this machine, at this load, when the
// window has nothing to do.
#include <sys/resource.h>
#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/FolderScanPage.h"
#include "ui/MainWindow.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "update/MakerSites.h"

namespace {

constexpr int kProbeMs = 10;

qint64 ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A 10 ms timer that records how late each of its ticks comes, and how much processor time the
// UI thread itself spent between two ticks: on a loaded machine a tick also comes late while the
// thread waits for a processor, which the second figure leaves out.
class LatencyProbe {
 public:
  LatencyProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kProbeMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      late_.push_back(std::max<qint64>(0, now - last_ - kProbeMs * 1000000LL));
      last_ = now;
      const qint64 cpu = ThreadCpuNs();
      busiest_ = std::max(busiest_, cpu - lastCpu_);
      lastCpu_ = cpu;
    });
  }
  void Start() {
    late_.clear();
    clock_.start();
    last_ = 0;
    lastCpu_ = ThreadCpuNs();
    busiest_ = 0;
    timer_.start();
  }
  // The lateness still running when the probe stops counts too: a stall at the very end.
  void Stop() {
    timer_.stop();
    late_.push_back(std::max<qint64>(0, clock_.nsecsElapsed() - last_ - kProbeMs * 1000000LL));
    busiest_ = std::max(busiest_, ThreadCpuNs() - lastCpu_);
    std::sort(late_.begin(), late_.end());
  }
  double MaxMs() const { return late_.empty() ? 0 : late_.back() / 1e6; }
  double P99Ms() const { return late_.empty() ? 0 : late_[(late_.size() - 1) * 99 / 100] / 1e6; }
  size_t Ticks() const { return late_.size(); }
  double BusyMaxMs() const { return busiest_ / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 lastCpu_ = 0;
  qint64 busiest_ = 0;  // the most processor time between two ticks
  std::vector<qint64> late_;
};

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Milliseconds that the action takes, the repaint it asks for included.
double Timed(QWidget* paints, const std::function<void()>& action) {
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  action();
  paints->repaint();
  QApplication::processEvents();
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: window-scale-bench DIR [--ops] [--out FILE]\n");
    return 2;
  }
  const bool ops = arguments.contains(QStringLiteral("--ops"));
  const bool idle = arguments.at(1) == QStringLiteral("--idle");
  const qsizetype outAt = arguments.indexOf(QStringLiteral("--out"));
  // The update check that the window starts by itself stays on this machine: no server name.
  tessarine::Maker().updateHost.clear();
  tessarine::MainWindow form(QStringList{QStringLiteral("tessarine")});
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  form.settingsPage().finishMessageBox()->setChecked(false);
  form.pages()->setCurrentIndex(1);
  form.folderScanPage().pathEdit()->setText(arguments.at(1));
  QApplication::processEvents();

  LatencyProbe probe;
  QElapsedTimer clock;
  if (idle) {
    probe.Start();
    QTest::qWait(static_cast<int>(arguments.value(2).toDouble() * 1000));
    probe.Stop();
    std::printf("idle stall_max_ms=%.1f stall_p99_ms=%.1f busy_max_ms=%.1f ticks=%zu\n",
                probe.MaxMs(), probe.P99Ms(), probe.BusyMaxMs(), probe.Ticks());
    return 0;
  }
  probe.Start();
  clock.start();
  form.folderScanPage().scanButton()->click();
  const double seconds = clock.nsecsElapsed() / 1e9;
  probe.Stop();
  tessarine::ResultPane& pane = form.folderScanPage().pane();
  std::printf(
      "scan_s=%.3f addresses=%d stall_max_ms=%.1f stall_p99_ms=%.1f busy_max_ms=%.1f ticks=%zu "
      "peak_rss_mb=%.1f\n",
      seconds, pane.LineCount(), probe.MaxMs(), probe.P99Ms(), probe.BusyMaxMs(), probe.Ticks(),
      PeakRssMb());
  std::fflush(stdout);

  if (ops) {
    tessarine::ResultBox* box = form.folderScanPage().resultBox();
    QWidget* view = box->viewport();
    QScrollBar* vertical = box->verticalScrollBar();
    box->setFocus();
    const QString exportPath = config.filePath(QStringLiteral("export.txt"));
    // The save dialog is answered as soon as it shows; the time counts the click to the end of
    // the write.
    auto exportClick = [&] {
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->selectFile(exportPath);
        static_cast<QDialog*>(dialog)->accept();
      });
      form.folderScanPage().exportButton()->click();
    };
    struct Op {
      const char* name;
      std::function<void()> action;
    };
    const std::vector<Op> list = {
        {"scroll_middle", [&] { vertical->setValue(vertical->maximum() / 2); }},
        {"scroll_end", [&] { vertical->setValue(vertical->maximum()); }},
        {"page_up_key", [&] { QTest::keyClick(box, Qt::Key_PageUp); }},
        {"click_select", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 20)); }},
        {"shift_click_select",
         [&] { QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 80)); }},
        {"select_to_start_keys",
         [&] { QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"export_selection", exportClick},
        {"select_all", [&] { form.folderScanPage().selectAllButton()->click(); }},
        {"export_all_selected", exportClick},
        {"clipboard_all_selected", [&] { form.folderScanPage().clipboardButton()->click(); }},
        {"unselect_all", [&] { form.folderScanPage().selectAllButton()->click(); }},
        {"export_nothing_selected", exportClick},
        {"clipboard_nothing_selected", [&] { form.folderScanPage().clipboardButton()->click(); }},
        {"copy_key_all",
         [&] {
           box->SelectAll();
           QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
         }},
        {"clear", [&] { form.folderScanPage().clearButton()->click(); }},
    };
    if (outAt > 0 && outAt + 1 < arguments.size()) {
      QFile out(arguments.at(outAt + 1));
      if (!out.open(QIODevice::WriteOnly) || out.write(pane.Text().toUtf8()) < 0) {
        return 1;
      }
    }
    const qint64 textSize = pane.Text().size();
    for (const Op& op : list) {
      QElapsedTimer whole;
      whole.start();
      const double ms = Timed(view, op.action);
      std::printf("op %s ms=%.1f\n", op.name, ms);
      if (form.exports().Busy()) {
        // The export goes on on its own thread: until the file is complete, how long the
        // window stands still meanwhile.
        probe.Start();
        while (form.exports().Busy()) QTest::qWait(1);
        probe.Stop();
        std::printf("op %s_written ms=%.1f\nop %s_write_stall_max ms=%.1f\n", op.name,
                    whole.nsecsElapsed() / 1e6, op.name, probe.MaxMs());
      }
      std::fflush(stdout);
    }
    std::printf("text_utf16_units=%lld export_bytes=%lld peak_rss_mb=%.1f\n",
                static_cast<long long>(textSize),
                static_cast<long long>(QFileInfo(exportPath).size()), PeakRssMb());
  } else if (outAt > 0 && outAt + 1 < arguments.size()) {
    QFile out(arguments.at(outAt + 1));
    if (!out.open(QIODevice::WriteOnly) || out.write(pane.Text().toUtf8()) < 0) {
      return 1;
    }
  }
  return 0;
}
