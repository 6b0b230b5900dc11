// TForm1: Scan Folders: the folder scan on its worker thread. The worker walks the tree and
// queues what it finds; this page's wait loop takes the queue into the result box, on the UI
// thread, where the duplicate test is made.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/Runtime.h"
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

  // Moves every queued address into the pane unless it already holds it, letter case ignored.
  void Take() {
    // The box was emptied when the scan began and holds exactly what was queued and taken
    // since, so the worker's mark answers the duplicate test: an address queued before is in
    // the box, any other is not. Once the user empties the box, every address is looked up.
    if (pane_.LineCount() < lines_) repeatsKnown_ = false;
    queue_.TakeAll(batch_);
    for (size_t i = 0; i < batch_.size(); ++i) {
      if (repeatsKnown_) {
        if (!batch_.Repeated(i)) pane_.AppendNew(batch_[i]);
      } else if (!pane_.Contains(batch_[i])) {
        pane_.Append(batch_[i]);
      }
    }
    lines_ = pane_.LineCount();
  }

 private:
  FolderScanSink& queue_;
  ResultPane& pane_;
  FolderScanSink::Batch batch_;
  int lines_ = 0;             // the box's lines after the last take
  bool repeatsKnown_ = true;  // no line has left the box during this scan
};

}  // namespace

void TForm1::ConnectFolderHandlers() {
  folderWorkers_ = std::make_unique<FolderScanWorkers>();
  OnClick(Button3, &TForm1::Button3Click);
  OnClick(Button4, &TForm1::Button4Click);
  OnClick(Button5, &TForm1::Button5Click);
}

void TForm1::Button3Click() {
  QString path;
  if (BrowseForFolder(this, QStringLiteral("Select a Folder"), path)) Edit2->setText(path);
}

void TForm1::Button4Click() {
  StopFlag = false;
  FolderStopRequest = false;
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

  options.fileReached = folderWalkObserver_;
  if (folderWorkers_->Start(std::move(options), queue).ok()) {
    SetMarquee(ProgressBar2, true);
    Button5->setEnabled(true);
    Button4->setText(QStringLiteral("Wait..."));
    Button4->setEnabled(false);
    {
      // A scan started on another page runs inside PumpUiEvents below, for as long as it
      // takes; this timer keeps addresses arriving meanwhile.
      QTimer nestedTake;
      connect(&nestedTake, &QTimer::timeout, this, [&] { taker.Take(); });
      nestedTake.start(kNestedTakeInterval);
      for (;;) {
        if (queue->Finished()) break;
        queue->WaitForWork(kWaitSlice);
        taker.Take();
        PumpUiEvents();
        if (ClosingFlag) break;
      }
    }
    // After the window began to close, what the worker still queues is dropped with its queue.
    if (queue->Finished()) taker.Take();
    Button5->setEnabled(false);
    Button4->setText(QStringLiteral("Scan"));
    Button4->setEnabled(true);
    SetMarquee(ProgressBar2, false);
  }
  Pane2().RefreshPaneButtons();
  ShowFinishMessage(Pane2());
}

void TForm1::Button5Click() {
  FolderStopRequest = true;
}

}  // namespace tessarine
