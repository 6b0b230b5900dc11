// TForm1, the main window: six pages (four scans, Settings, Filters), the header band, the main
// menu, start-up (FormCreate), the command line, dropped files, the filter box and closing.
// Controls carry the names that the program's behaviour uses, as members and as objectName.
// Every member runs on the UI thread.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "ui/ExportWriter.h"
#include "ui/ScanPage.h"
#include "ui/ScanState.h"

class QAbstractButton;
class QAction;
class QFileDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tessarine {

class LinkLabel;
class FolderScanWorkers;
class ResultBox;
class ResultPane;
class TSpinEdit;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window and runs FormCreate; arguments are the program's command line, the
  // program's own name first. The data files are read from dataDir (ending in "/"), by default
  // the program's data folder (DataDir).
  explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr,
                  const QString& dataDir = QString());
  ~TForm1() override;

  // Header band.
  QWidget* Panel1 = nullptr;
  LinkLabel* Image1 = nullptr;  // "Twitter"
  LinkLabel* Image2 = nullptr;  // "Facebook"
  LinkLabel* Image3 = nullptr;  // "Homepage"
  QLabel* Image4 = nullptr;     // logo

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // Scan File
  QWidget* TabSheet3 = nullptr;  // Scan Folders
  QWidget* TabSheet2 = nullptr;  // Scan Text
  QWidget* TabSheet4 = nullptr;  // Scan URLs
  QWidget* TabSheet5 = nullptr;  // Settings
  QWidget* TabSheet6 = nullptr;  // Filters
  QTabWidget* PageControl2 = nullptr;
  QWidget* TabSheet7 = nullptr;  // Exclude

  // Scan File.
  QLineEdit* Edit1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button26 = nullptr;
  QProgressBar* ProgressBar3 = nullptr;
  ResultBox* Memo1 = nullptr;
  QPushButton *Button11 = nullptr, *Button7 = nullptr, *Button9 = nullptr, *Button10 = nullptr;
  // Scan Folders.
  QLineEdit *Edit2 = nullptr, *Edit3 = nullptr;
  QPushButton *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;
  QProgressBar* ProgressBar2 = nullptr;
  ResultBox* Memo2 = nullptr;
  QPushButton *Button15 = nullptr, *Button12 = nullptr, *Button13 = nullptr, *Button14 = nullptr;
  // Scan Text.
  QPlainTextEdit* Memo4 = nullptr;
  QPushButton *Button6 = nullptr, *Button27 = nullptr;
  QProgressBar* ProgressBar4 = nullptr;
  ResultBox* Memo3 = nullptr;
  QPushButton *Button19 = nullptr, *Button16 = nullptr, *Button17 = nullptr, *Button18 = nullptr;
  // Scan URLs.
  QLineEdit* Edit4 = nullptr;
  QPushButton *Button8 = nullptr, *Button25 = nullptr, *Button28 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  ResultBox* Memo5 = nullptr;
  QPushButton *Button23 = nullptr, *Button20 = nullptr, *Button21 = nullptr, *Button22 = nullptr;
  // Settings.
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox4 = nullptr, *CheckBox5 = nullptr,
            *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr;
  TSpinEdit* SpinEdit1 = nullptr;
  // "Look inside documents, mail and archives": off by default.
  QCheckBox* CheckBox9 = nullptr;
  // Filters.
  QCheckBox* CheckBox3 = nullptr;
  QLabel* Label7 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QPushButton* Button24 = nullptr;
  QPlainTextEdit* Memo6 = nullptr;

  // Main menu.
  QAction *OpenChangelog1 = nullptr, *OpenEula1 = nullptr, *N1 = nullptr, *Exit1 = nullptr;
  QAction *Homepage1 = nullptr, *CheckforUpdates1 = nullptr, *About1 = nullptr;

  // The one-shot timer of the automatic update check; enabled last at start-up.
  QTimer* Timer3 = nullptr;

  // The one save dialog of the four Export commands; made on first use, kept for the run.
  QFileDialog* SaveDialog1 = nullptr;
  // Writes the four Export commands' files; the window's end waits for those being written.
  ExportWriter& Exports() { return exports_; }
  // The stop requests, the exclusion filter and the lists that the window's scans share.
  ScanState& State() { return state_; }

  // The result panes of Scan File, Scan Folders, Scan Text and Scan URLs.
  ResultPane& Pane(Page page) const { return *scanPages_[static_cast<int>(page)].pane; }
  ResultPane& Pane1() const { return Pane(Page::ScanFile); }
  ResultPane& Pane2() const { return Pane(Page::ScanFolders); }
  ResultPane& Pane3() const { return Pane(Page::ScanText); }
  ResultPane& Pane5() const { return Pane(Page::ScanUrls); }

  // Start-up, in its order; an error of a step ends it there and reaches the error box.
  void FormCreate();
  bool FormCloseQuery();
  void FormClose();
  void FormKeyPress(QChar key);
  void Exit1Click();

  // A drop on the window: fills the active page's path field. Returns true when handled.
  bool DroppedFilesHandler(QEvent* event);

  // Option handlers: each writes its option the moment the control changes.
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void CheckBox4Click();
  void CheckBox5Click();
  void CheckBox6Click();
  void CheckBox7Click();
  void CheckBox8Click();
  void CheckBox9Click();
  void SpinEdit1Change();

  // The filter box.
  void LoadExcludeList();
  void Memo6Change();
  void Button24Click();

  // The update check (Unit1Update.cpp): its two triggers and the result handler. A result is
  // reported as one of a manual check when the last trigger was the menu item.
  void CheckforUpdates1Click();
  void Timer3Timer();
  void OnUpdateResult(int code, const QString& text);
  bool ManualUpdateCheck = false;

  // The shortcut in the file manager, which follows "Add to SendTo Menu": true makes it anew,
  // false deletes it.
  void CheckBoxShortcut(bool add);

  // Links, documents and the About window (Unit1Update.cpp).
  void Homepage1Click();
  void Image1Click();
  void Image2Click();
  void Image3Click();
  void OpenChangelog1Click();
  void OpenEula1Click();
  void About1Click();

  // Scan File and Scan Text.
  void Button1Click();
  void Button2Click();
  void Button26Click();
  void Button6Click();
  void Button27Click();

  // Scan Folders (Unit1Folder.cpp).
  void Button3Click();
  void Button4Click();
  void Button5Click();

  // Scan URLs (Unit1Urls.cpp).
  void Button8Click();
  void Button25Click();
  void Button28Click();

  // The pages' show handlers.
  void TabSheet1Show();
  void TabSheet3Show();
  void TabSheet2Show();
  void TabSheet4Show();

  // Where Exclude.db is kept (the user's config folder).
  static QString ExcludeFilePath();

  // For tests: watches every folder walk this window starts from now on (see
  // FolderScanOptions::fileReached). The program sets none.
  void SetFolderWalkObserver(std::function<void(const std::string& path)> observer) {
    folderWalkObserver_ = std::move(observer);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenu();
  void BuildScanPages();
  QWidget* BuildSettingsPage();
  QWidget* BuildFiltersPage();
  void ConnectHandlers();
  void ApplyCommandLine();
  void ConnectScanHandlers();
  // Each page's or feature's own connections, in its own source file.
  void ConnectFolderHandlers();
  void ConnectUrlHandlers();
  void ConnectUpdateHandlers();
  void StartUpdateCheckAs(bool manual);
  // Runs handler on every click of the button or trigger of the action, through Guarded.
  void OnClick(QAbstractButton* button, void (TForm1::*handler)());
  void OnTrigger(QAction* action, void (TForm1::*handler)());
  void ShowFinishMessage(const ResultPane& pane);
  void PageShown(int index);
  bool IsOwnWidget(QObject* object) const;

  // Runs a handler as the message loop would: an error that escapes it goes to the error box,
  // or, during start-up, ends start-up.
  void Guarded(const std::function<void()>& handler);

  // First: outlives the folder workers, which read it until they end.
  ScanState state_;
  QStringList arguments_;
  QString dataDir_;
  ScanPage scanPages_[kScanPageCount];  // indexed by Page
  ExportWriter exports_;                // after the pages: ends first, while they still exist
  bool shownOnce_ = false;
  bool starting_ = false;
  std::exception_ptr startupError_;
  std::function<void(const std::string& path)> folderWalkObserver_;
  // The folder scans' workers; its end, with the window's, asks them to stop and waits for them.
  std::unique_ptr<FolderScanWorkers> folderWorkers_;
};

}  // namespace tessarine
