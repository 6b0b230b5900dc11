// MainWindow, the program's one main window: the header band, the main menu, and six pages (Scan
// File, Scan Folders, Scan Text, Scan URLs, Settings, Filters), each a class of its own. The
// window composes them and does what belongs to no page: start-up, the command line, files
// dropped on it, the links and documents of the menu and header, and closing. It owns what the
// pages share: the handler guard, the scans' shared state, the export dialog and writer.
// UI thread only.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "ui/ExportWriter.h"
#include "ui/HandlerGuard.h"
#include "ui/OptionTable.h"
#include "ui/ScanPage.h"
#include "ui/ScanState.h"

class QAction;
class QFileDialog;
class QTabWidget;

namespace tessarine {

class FileScanPage;
class FiltersPage;
class FolderScanPage;
class HeaderBand;
class SettingsPage;
class TextScanPage;
class UpdateNotifier;
class UrlScanPage;

// The items of the main menu.
struct MainMenu {
  QAction* openChangelog = nullptr;
  QAction* openEula = nullptr;
  QAction* exit = nullptr;
  QAction* homepage = nullptr;
  QAction* checkForUpdates = nullptr;
  QAction* about = nullptr;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window and starts it up; arguments are the program's command line, the program's
  // own name first. The data files are read from dataDir (ending in "/"), by default the
  // program's data folder.
  explicit MainWindow(const QStringList& arguments, QWidget* parent = nullptr,
                      const QString& dataDir = QString());
  ~MainWindow() override;

  QTabWidget* pages() const { return pages_; }
  ScanPage& scanPage(Page page) const { return *scanPages_[static_cast<int>(page)]; }
  FileScanPage& fileScanPage() const { return *fileScanPage_; }
  FolderScanPage& folderScanPage() const { return *folderScanPage_; }
  TextScanPage& textScanPage() const { return *textScanPage_; }
  UrlScanPage& urlScanPage() const { return *urlScanPage_; }
  SettingsPage& settingsPage() const { return *settingsPage_; }
  FiltersPage& filtersPage() const { return *filtersPage_; }
  HeaderBand& headerBand() const { return *headerBand_; }
  const MainMenu& menu() const { return menu_; }
  UpdateNotifier& updateNotifier() const { return *updateNotifier_; }
  // Writes the four Export commands' files; the window's end waits for those being written.
  ExportWriter& exports() { return exports_; }
  // The stop requests, the exclusion filter and the lists that the window's scans share.
  ScanState& scanState() { return state_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Key preview and drops: sees every key pressed and every drop in any control of the window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenu();
  void KeepBoxFramesAtFractionalScale();
  void ConnectHandlers();
  // Start-up, in its order: an error of a step ends start-up there and reaches the error box;
  // the window then runs without the later steps.
  void StartUp();
  // A file or folder named on the command line fills the path of Scan File or Scan Folders.
  void ApplyCommandLine();
  // Fills the active page's path field from the dropped files. True when the event was a drop,
  // or a drag that may become one, and has been taken.
  bool HandleDrop(QEvent* event);
  void PageShown(int index);
  bool IsOwnWidget(QObject* object) const;

  void OpenHomepage();
  void OpenTwitter();
  void OpenFacebook();
  void OpenChangelog();
  void OpenEula();
  void ShowAbout();

  QStringList arguments_;
  QString dataDir_;
  HandlerGuard guard_;
  ScanState state_;
  QFileDialog* exportDialog_ = nullptr;  // the one dialog of the four Export commands
  ExportWriter exports_;
  HeaderBand* headerBand_ = nullptr;
  QTabWidget* pages_ = nullptr;
  FileScanPage* fileScanPage_ = nullptr;
  FolderScanPage* folderScanPage_ = nullptr;
  TextScanPage* textScanPage_ = nullptr;
  UrlScanPage* urlScanPage_ = nullptr;
  std::array<ScanPage*, kScanPageCount> scanPages_{};  // the four above, indexed by Page
  SettingsPage* settingsPage_ = nullptr;
  FiltersPage* filtersPage_ = nullptr;
  MainMenu menu_;
  std::vector<StoredOption> options_;  // the stored options, in the order start-up loads them
  UpdateNotifier* updateNotifier_ = nullptr;
  bool shownOnce_ = false;
};

}  // namespace tessarine
