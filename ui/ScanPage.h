// The main window's pages, and how each of the four scan pages is made from one descriptor: its
// input rows on top (the page's own), then Scan and Stop with the progress bar, the result box,
// and the result pane's four buttons, which the pane wires to itself. TForm1 keeps the
// controls' behaviour names (Button2, Memo1, ...) as handles to what is built here.
// UI thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tessarine {

class ExportWriter;
class ResultBox;
class ResultPane;

// The pages of PageControl1, in tab order; the value is the tab's index.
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

// What a file or folder dropped on a scan page, or named on the command line, does to it.
enum class DropTarget {
  None,          // nothing: the page has no path field
  File,          // an existing file fills the path field
  FileOrFolder,  // a folder fills the path field; a file gives its folder
};

// The names and texts of one scan page.
struct ScanPageNames {
  const char* sheet;  // the page's own name, TabSheetN
  const char* scan;
  const char* stop;
  const char* bar;
  QString barAccessibleName;  // the bar shows no text, so its name tells which scan it follows
  const char* box;
  QString boxAccessibleName;  // what the box holds, for screen readers
  const char* selectAll;
  const char* exportButton;
  const char* clipboard;
  const char* clear;
  DropTarget drop;
};

// The controls of one built scan page. The page widget owns every control; the pane is the
// page's result sink and handles its four buttons.
struct ScanPage {
  QWidget* sheet = nullptr;
  QLineEdit* path = nullptr;  // the field a drop fills, when the page has one
  DropTarget drop = DropTarget::None;
  QPushButton* scan = nullptr;
  QPushButton* stop = nullptr;
  QProgressBar* bar = nullptr;
  ResultBox* box = nullptr;
  QPushButton* selectAll = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* clipboard = nullptr;
  QPushButton* clear = nullptr;
  std::unique_ptr<ResultPane> pane;
};

// Builds the page under the given names: addInput puts the page's own rows on top, then come the
// scan row, the result box and the pane's buttons. `path` is the field a drop fills. The pane
// shares the window's one save dialog and writer of exports.
ScanPage BuildScanPage(const ScanPageNames& names,
                       const std::function<void(QVBoxLayout*)>& addInput, QLineEdit* path,
                       QFileDialog** saveDialog, ExportWriter* exports);

// Runs a handler through the window's one handler guard (errors to the error box).
using HandlerGuard = std::function<void(const std::function<void()>& handler)>;

// Connects the pane's four buttons to it; `owner` owns the connections and the export dialog.
void ConnectPaneButtons(ScanPage& page, QWidget* owner, const HandlerGuard& guard);

// The window's control-making helpers, shared by every page: the control gets its behaviour name
// as its object name.
QPushButton* MakeButton(const char* name, const QString& caption, bool bold = false);

}  // namespace tessarine
