// The main window's pages, and what the four scan pages share: each page's own input rows on top,
// then Scan and Stop with the progress bar, the result box, and the result pane's four buttons,
// which the pane handles. A scan page finds its options on the Settings page and reaches what
// every scan shares through the window's ScanState. UI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "engine/Extract.h"

class QFileDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QString;
class QTimer;
class QVBoxLayout;

namespace tessarine {

class ExportWriter;
class HandlerGuard;
class ResultBox;
class ResultPane;
struct ScanState;
class ScanProgress;
class SettingsPage;

// The main window's pages, in tab order; the value is the tab's index.
enum class Page {
  ScanFile = 0,
  ScanFolders = 1,
  ScanText = 2,
  ScanUrls = 3,
  Settings = 4,
  Filters = 5
};
inline constexpr int kScanPageCount = 4;

inline bool IsScanPage(int index) {
  return index >= 0 && index < kScanPageCount;
}

// What a file or folder dropped on a scan page does to it.
enum class DropTarget {
  None,          // nothing: the page has no path field
  File,          // an existing file fills the path field
  FileOrFolder,  // a folder fills the path field; a file gives its folder
};

// What a scan page needs of the window, which outlives it.
struct ScanPageServices {
  ScanState* state;              // the stop requests, the filter and the lists that the scans share
  const SettingsPage* settings;  // the options, read from their controls at each scan
  HandlerGuard* guard;
  QFileDialog** exportDialog;  // the window's one export dialog, made on first use
  ExportWriter* exports;       // the window's one writer of exports
};

class ScanPage : public QWidget {
  Q_OBJECT
 public:
  ~ScanPage() override;

  // The result pane: the page's results, and the sink of its scans.
  ResultPane& pane() const { return *pane_; }
  QPushButton* scanButton() const { return scanButton_; }
  QPushButton* stopButton() const { return stopButton_; }
  QProgressBar* progressBar() const { return progressBar_; }
  // The line under the progress bar: while a scan runs, what it has done so far (refreshed a few
  // times a second); after a scan that read documents, mail or archives as plain text, the option
  // that reads what they hold; else empty. Its accessible description is the whole text, which
  // the line itself may shorten to its width.
  QLabel* statusLine() const;
  ResultBox* resultBox() const { return resultBox_; }
  QPushButton* selectAllButton() const { return selectAllButton_; }
  QPushButton* exportButton() const { return exportButton_; }
  QPushButton* clipboardButton() const { return clipboardButton_; }
  QPushButton* clearButton() const { return clearButton_; }

  // The path field that a drop fills; nullptr when the page has none.
  QLineEdit* pathEdit() const { return pathEdit_; }
  // A file or folder dropped on the window while this page is active: fills the path field as
  // the page's drop target says; a path that names nothing the page takes is ignored. Nothing
  // is scanned.
  void TakeDroppedPath(const QString& path);

  // The page became the visible one: its pane's buttons and caption are brought in step.
  virtual void Shown();

 protected:
  // Makes the controls that every scan page has. name is the page's object name; barName and
  // boxName are the accessible names of its progress bar and result box, which show no text of
  // their own; statusName that of the status line.
  ScanPage(const char* name, const QString& barName, const QString& boxName,
           const QString& statusName, DropTarget drop, const ScanPageServices& services);

  // Lays the page out: addInput puts the page's own rows on top, then come the scan row, the
  // result box and the pane's buttons. pathEdit is the field a drop fills, when there is one.
  // Called once, by the page's constructor.
  void LayOut(const std::function<void(QVBoxLayout*)>& addInput, QLineEdit* pathEdit);

  // The finish message with the box's line count, when the option asks for it and the window is
  // not closing.
  // Also names, once per run, the languages whose data was missing for text in pictures.
  void ShowFinishMessage() const;

  // The context of a scan that the page starts, reading text in pictures while the option is on.
  ExtractContext ForScan(ExtractContext context) const;

  // The status line follows the scan that starts now until ScanEnded: the box's lines and, when
  // given, the progress, which must stay until then. With counts set, the files read are counted.
  void ScanStarted(const ScanProgress* progress);
  // The scan is over: the status line is emptied, or says that files were documents read as
  // plain text and names the option that reads them.
  void ScanEnded();
  // What the status line counts the files read as ("file", "files"); nothing by default.
  void SetStatusCounts(const QString& one, const QString& many);

  ScanState& state() const { return *services_.state; }
  const SettingsPage& settings() const { return *services_.settings; }
  HandlerGuard& guard() const { return *services_.guard; }

 private:
  void RefreshStatus();

  ScanPageServices services_;
  DropTarget drop_;
  class StatusLine;
  StatusLine* statusLine_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  const ScanProgress* progress_ = nullptr;  // the running scan's, while it runs
  QString countOne_, countMany_;
  QLineEdit* pathEdit_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  ResultBox* resultBox_ = nullptr;
  QPushButton* selectAllButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* clipboardButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  std::unique_ptr<ResultPane> pane_;
};

// A push button with its role as object name; bold for the Scan buttons.
QPushButton* MakeButton(const char* name, const QString& caption, bool bold = false);

// A path field with its browse button beside it.
QHBoxLayout* PathRow(QLineEdit* path, QPushButton* browse);

}  // namespace tessarine
