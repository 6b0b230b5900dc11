#include "ui/FolderScanPage.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"
#include "scan/FolderWorkers.h"
#include "scan/ScanProgress.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultPane.h"
#include "ui/ScanState.h"
#include "ui/SettingsPage.h"
#include "ui/UiText.h"

namespace tessarine {

namespace {

// While a scan of another page runs inside the wait loop, the queue is still taken this often.
constexpr int kNestedTakeInterval = 20;
// The longest the wait loop spends taking addresses before the window's events get their turn:
// a queue of millions, left when the walk ends quickly, is taken in slices.
constexpr qint64 kTakeSliceMs = 20;
// Addresses taken between two looks at the clock.
constexpr size_t kTakeStride = 4096;

// The folder picker: a folder of the file system, owned by the window. Gives false when
// nothing usable was chosen.
bool BrowseForFolder(QWidget* owner, const QString& title, QString& path) {
  QFileDialog dialog(owner, title, QStringLiteral("/"));
  dialog.setObjectName(QStringLiteral("folderPicker"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString chosen = dialog.selectedFiles().constFirst();
  if (chosen.isEmpty()) return false;
  path = chosen;
  return true;
}

// Takes the worker's queue into the result box, making the duplicate test on this thread.
class QueueTaker {
 public:
  QueueTaker(FolderScanSink& queue, ResultPane& pane) : queue_(queue), pane_(pane) {}

  // Moves queued addresses into the pane unless it already holds them, letter case ignored,
  // for a slice of time at most: first those left over from the last call, else what the
  // queue holds now. True when there were none left over and the queue was empty.
  bool Take() {
    // The box was emptied when the scan began and holds exactly what was queued and taken
    // since, so the worker's mark answers the duplicate test: an address queued before is in
    // the box, any other is not. Once the user empties the box, every address is looked up.
    if (pane_.LineCount() < lines_) repeatsKnown_ = false;
    if (next_ == batch_.size()) {
      // Once per call: a consumer that came back for more at once would only contend with the
      // worker for the queue.
      queue_.TakeChunk(batch_);
      next_ = 0;
      if (batch_.size() == 0) return true;
    }
    QElapsedTimer clock;
    clock.start();
    while (next_ < batch_.size()) {
      const size_t end = std::min(batch_.size(), next_ + kTakeStride);
      for (; next_ < end; ++next_) {
        if (repeatsKnown_) {
          if (!batch_.Repeated(next_)) pane_.AppendNew(batch_[next_]);
        } else if (!pane_.Contains(batch_[next_])) {
          pane_.Append(batch_[next_]);
        }
      }
      if (clock.elapsed() >= kTakeSliceMs) break;
    }
    lines_ = pane_.LineCount();
    return false;
  }
  // Addresses taken from the queue and not yet into the pane.
  bool Pending() const { return next_ < batch_.size(); }

 private:
  FolderScanSink& queue_;
  ResultPane& pane_;
  FolderScanSink::Batch batch_;
  size_t next_ = 0;           // the first address of batch_ not yet taken
  int lines_ = 0;             // the box's lines after the last take
  bool repeatsKnown_ = true;  // no line has left the box during this scan
};

}  // namespace

FolderScanPage::FolderScanPage(const ScanPageServices& services)
    : ScanPage("folderScanPage", QStringLiteral("Scan Folders progress"),
               QStringLiteral("Addresses found in the folder"),
               QStringLiteral("Scan Folders status"), DropTarget::FileOrFolder, services),
      workers_(std::make_unique<FolderScanWorkers>(state().folderStop)) {
  SetStatusCounts(QStringLiteral("file"), QStringLiteral("files"));
  auto* folderLabel = new QLabel(QStringLiteral("Select Folder"));
  folderPathEdit_ = new QLineEdit;
  folderPathEdit_->setObjectName(QStringLiteral("folderPathEdit"));
  folderLabel->setBuddy(folderPathEdit_);
  browseButton_ = MakeButton("browseFolderButton", QStringLiteral("..."));
  browseButton_->setAccessibleName(QStringLiteral("Browse for the folder to scan"));
  auto* maskLabel = new QLabel(QStringLiteral("Mask:"));
  maskEdit_ = new QLineEdit(QStringLiteral("*.*"));
  maskEdit_->setObjectName(QStringLiteral("maskEdit"));
  maskLabel->setBuddy(maskEdit_);
  LayOut(
      [&](QVBoxLayout* layout) {
        auto* grid = new QGridLayout;
        grid->addWidget(folderLabel, 0, 0);
        grid->addWidget(maskLabel, 0, 2);
        grid->addWidget(folderPathEdit_, 1, 0);
        grid->addWidget(browseButton_, 1, 1);
        grid->addWidget(maskEdit_, 1, 2);
        grid->setColumnStretch(0, 4);
        grid->setColumnStretch(2, 1);
        layout->addLayout(grid);
      },
      folderPathEdit_);
  guard().Connect(browseButton_, &QPushButton::clicked, this, &FolderScanPage::Browse);
  guard().Connect(scanButton(), &QPushButton::clicked, this, &FolderScanPage::Scan);
  guard().Connect(stopButton(), &QPushButton::clicked, this, &FolderScanPage::Stop);
}

FolderScanPage::~FolderScanPage() = default;

void FolderScanPage::Browse() {
  QString path;
  if (BrowseForFolder(window(), QStringLiteral("Select a Folder"), path)) {
    folderPathEdit_->setText(path);
  }
}

void FolderScanPage::Scan() {
  state().stop = false;
  state().folderStop = false;
  const std::string folder = LocalPath(TrimText(folderPathEdit_->text()));
  if (!FolderExists(folder)) {
    ShowWarningBox(QStringLiteral("Directory does not exist!"));
    return;
  }
  pane().ClearBox();
  // A queue of its own for each scan: a worker left running after the window began to close
  // can only fill its own queue, which nobody reads.
  const auto queue = std::make_shared<FolderScanSink>();
  QueueTaker taker(*queue, pane());

  FolderScanOptions options;
  options.folder = folder;
  options.mask = LocalPath(maskEdit_->text());
  options.recursive = settings().recursive();
  options.skipBigFiles = settings().skipBigFiles();
  options.sizeLimitBytes = static_cast<uint64_t>(settings().sizeLimitMegabytes()) * kMebibyte;
  options.skipHidden = settings().skipHidden();
  options.skipSystem = settings().skipSystem();
  options.readDocuments = settings().readDocuments();

  options.context = ForScan(state().FolderScan());
  options.fileReached = folderWalkObserver_;
  const auto progress = std::make_shared<ScanProgress>();
  progress->sourceReached = folderSourceObserver_;
  options.progress = progress;
  // The wait loop sleeps in the event loop, where the user's events, the window's timers and
  // the queue each wake it: polling the queue every millisecond cost the UI thread and the
  // worker thousands of switches a second.
  queue->SetWakeHook([dispatcher = QAbstractEventDispatcher::instance()] {
    if (dispatcher) dispatcher->wakeUp();
  });
  if (workers_->Start(std::move(options), queue).ok()) {
    ScanStarted(progress.get());
    SetMarquee(progressBar(), true);
    stopButton()->setEnabled(true);
    scanButton()->setText(QStringLiteral("Wait..."));
    scanButton()->setEnabled(false);
    {
      // A scan started on another page runs inside PumpEvents below, for as long as it takes;
      // this timer keeps addresses arriving meanwhile.
      QTimer nestedTake;
      connect(&nestedTake, &QTimer::timeout, this, [&] { taker.Take(); });
      nestedTake.start(kNestedTakeInterval);
      for (;;) {
        if (queue->Finished()) break;
        if (!taker.Pending() && queue->MaySleep()) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
          queue->Awake();
        }
        taker.Take();
        state().pump.Run();
        if (state().closing) break;
      }
    }
    // After the window began to close, what the worker still queues is dropped with its queue.
    // The rest of a walk that has ended is taken a slice at a time, the window's events between.
    if (queue->Finished()) {
      while (!taker.Take()) {
        if (!state().closing) state().pump.Run();
      }
    }
    queue->SetWakeHook({});
    stopButton()->setEnabled(false);
    scanButton()->setText(QStringLiteral("Scan"));
    scanButton()->setEnabled(true);
    SetMarquee(progressBar(), false);
    ScanEnded();
  }
  pane().RefreshButtons();
  ShowFinishMessage();
}

void FolderScanPage::Stop() {
  state().folderStop = true;
}

void FolderScanPage::Shown() {
  if (scanButton()->isEnabled()) stopButton()->setEnabled(false);
  ScanPage::Shown();
}

}  // namespace tessarine
