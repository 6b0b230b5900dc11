// TForm1: Scan Folders: the folder scan on its worker thread. The worker walks the tree and
// queues what it finds; this page's wait loop takes the queue into the result box, on the UI
// thread, where the duplicate test is made.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"
#include "scan/FolderWorkers.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultPane.h"
#include "ui/TSpinEdit.h"
#include "ui/UiText.h"
#include "ui/Unit1.h"

namespace tessarine {

namespace {

// How long the wait loop sleeps between two rounds when the worker has nothing new.
constexpr auto kWaitSlice = std::chrono::milliseconds(1);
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
  dialog.setObjectName(QStringLiteral("BrowseForFolder"));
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
      queue_.TakeAll(batch_);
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

void TForm1::ConnectFolderHandlers() {
  folderWorkers_ = std::make_unique<FolderScanWorkers>(state_.folderStop);
  OnClick(Button3, &TForm1::Button3Click);
  OnClick(Button4, &TForm1::Button4Click);
  OnClick(Button5, &TForm1::Button5Click);
}

void TForm1::Button3Click() {
  QString path;
  if (BrowseForFolder(this, QStringLiteral("Select a Folder"), path)) Edit2->setText(path);
}

void TForm1::Button4Click() {
  state_.stop = false;
  state_.folderStop = false;
  const std::string folder = LocalPath(TrimText(Edit2->text()));
  if (!FolderExists(folder)) {
    ShowWarningBox(QStringLiteral("Directory does not exist!"));
    return;
  }
  Pane2().ClearBox();
  // A queue of its own for each scan: a worker left running after the window began to close
  // can only fill its own queue, which nobody reads.
  const auto queue = std::make_shared<FolderScanSink>();
  QueueTaker taker(*queue, Pane2());

  FolderScanOptions options;
  options.folder = folder;
  options.mask = LocalPath(Edit3->text());
  options.recursive = CheckBox1->isChecked();
  options.skipBigFiles = CheckBox6->isChecked();
  // While the user types, the box may hold a number outside its bounds for a moment.
  const int megabytes = std::clamp(SpinEdit1->value(), SpinEdit1->minimum(), SpinEdit1->maximum());
  options.sizeLimitBytes = static_cast<uint64_t>(megabytes) * kMebibyte;
  options.skipHidden = CheckBox8->isChecked();
  options.skipSystem = CheckBox7->isChecked();
  options.readDocuments = CheckBox9->isChecked();

  options.context = state_.FolderScan();
  options.fileReached = folderWalkObserver_;
  if (folderWorkers_->Start(std::move(options), queue).ok()) {
    SetMarquee(ProgressBar2, true);
    Button5->setEnabled(true);
    Button4->setText(QStringLiteral("Wait..."));
    Button4->setEnabled(false);
    {
      // A scan started on another page runs inside the pump below, for as long as it
      // takes; this timer keeps addresses arriving meanwhile.
      QTimer nestedTake;
      connect(&nestedTake, &QTimer::timeout, this, [&] { taker.Take(); });
      nestedTake.start(kNestedTakeInterval);
      for (;;) {
        if (queue->Finished()) break;
        if (!taker.Pending()) queue->WaitForWork(kWaitSlice);
        taker.Take();
        state_.pump.Run();
        if (state_.closing) break;
      }
    }
    // After the window began to close, what the worker still queues is dropped with its queue.
    // The rest of a walk that has ended is taken a slice at a time, the window's events between.
    if (queue->Finished()) {
      while (!taker.Take()) {
        if (!state_.closing) state_.pump.Run();
      }
    }
    Button5->setEnabled(false);
    Button4->setText(QStringLiteral("Scan"));
    Button4->setEnabled(true);
    SetMarquee(ProgressBar2, false);
  }
  Pane2().RefreshPaneButtons();
  ShowFinishMessage(Pane2());
}

void TForm1::Button5Click() {
  state_.folderStop = true;
}

}  // namespace tessarine
