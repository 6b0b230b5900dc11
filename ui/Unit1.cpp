#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/Exclude.h"
#include "engine/Runtime.h"
#include "engine/Validation.h"
#include "settings/uSaveReg.h"
#include "ui/FormSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/TSpinEdit.h"
#include "ui/WindowPlacement.h"

namespace tessarine {

namespace {

constexpr int kPaneButtonWidth = 115;
constexpr int kPaneButtonHeight = 25;

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* MakeButton(const char* name, const QString& caption, bool bold = false) {
  auto* button = Named(new QPushButton(caption), name);
  if (bold) {
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
  }
  return button;
}

ResultBox* MakeResultBox(const char* name, const QString& accessibleName) {
  auto* box = Named(new ResultBox, name);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setAccessibleName(accessibleName);
  return box;
}

// The bar shows no text, so its name tells a screen reader which scan it follows.
QProgressBar* MakeProgressBar(const char* name, const QString& accessibleName) {
  auto* bar = Named(new QProgressBar, name);
  bar->setAccessibleName(accessibleName);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

LinkLabel* HeaderPicture(const char* name, const QString& hint, const QPixmap& pixmap) {
  auto* picture = Named(new LinkLabel, name);
  picture->setPixmap(pixmap);
  picture->setFixedSize(31, 33);
  picture->setToolTip(hint);
  picture->setAccessibleName(hint);
  return picture;
}

QLabel* UnderlinedLabel(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  return label;
}

// A row of the four result-pane buttons, left to right.
QHBoxLayout* PaneButtons(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* button : buttons) {
    button->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
    button->setEnabled(false);
    row->addWidget(button);
  }
  row->addStretch();
  return row;
}

// Scan and Stop with the progress bar between the path and the results.
QHBoxLayout* ScanRow(QPushButton* scan, QPushButton* stop, QProgressBar* bar) {
  auto* row = new QHBoxLayout;
  scan->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
  stop->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
  stop->setEnabled(false);
  row->addWidget(scan);
  row->addWidget(stop);
  row->addWidget(bar, 1);
  return row;
}

QString BoxTextToFileText(QString text) {
  return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent, const QString& dataDir)
    : QMainWindow(parent), arguments_(arguments), dataDir_(dataDir) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Orvandel Tessarine v1.2"));
  BuildLayout();
  BuildMenu();
  Timer3 = Named(new QTimer(this), "Timer3");
  Timer3->setSingleShot(true);
  Timer3->setInterval(1000);
  panes_[0] =
      std::make_unique<ResultPane>(Memo1, Button11, Button7, Button9, Button10, &SaveDialog1);
  panes_[1] =
      std::make_unique<ResultPane>(Memo2, Button15, Button12, Button13, Button14, &SaveDialog1);
  panes_[2] =
      std::make_unique<ResultPane>(Memo3, Button19, Button16, Button17, Button18, &SaveDialog1);
  panes_[3] =
      std::make_unique<ResultPane>(Memo5, Button23, Button20, Button21, Button22, &SaveDialog1);
  ConnectHandlers();
  ConnectScanHandlers();
  ConnectFolderHandlers();
  ConnectUrlHandlers();
  ConnectUpdateHandlers();
  resize(833, 607 + menuBar()->sizeHint().height());
  FormCreate();
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
}

void TForm1::BuildLayout() {
  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  Panel1 = Named(new QWidget, "Panel1");
  Panel1->setFixedHeight(75);
  Panel1->setAutoFillBackground(true);
  QPalette palette = Panel1->palette();
  palette.setColor(QPalette::Window, QColor(77, 96, 148));
  palette.setColor(QPalette::WindowText, Qt::white);
  Panel1->setPalette(palette);
  auto* header = new QHBoxLayout(Panel1);
  header->setContentsMargins(12, 8, 12, 8);
  Image4 = Named(new QLabel, "Image4");
  Image4->setPixmap(Badge(QStringLiteral("@"), QColor(230, 120, 40), QSize(56, 56)));
  header->addWidget(Image4);
  auto* titles = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("Orvandel Tessarine"));
  QFont titleFont(QStringLiteral("Tahoma"));
  titleFont.setPixelSize(21);
  title->setFont(titleFont);
  auto* subtitle = new QLabel(QStringLiteral("Extract emails from files, URLs, text"));
  QFont subtitleFont(QStringLiteral("Tahoma"));
  subtitleFont.setPixelSize(13);
  subtitle->setFont(subtitleFont);
  titles->addWidget(title);
  titles->addWidget(subtitle);
  header->addLayout(titles);
  header->addStretch();
  Image3 = HeaderPicture("Image3", QStringLiteral("Homepage"),
                         Badge(QStringLiteral("H"), QColor(40, 150, 90), QSize(31, 33)));
  Image2 = HeaderPicture("Image2", QStringLiteral("Facebook"), FacebookBadge(QSize(31, 33)));
  Image1 = HeaderPicture("Image1", QStringLiteral("Twitter"), TwitterBadge(QSize(31, 33)));
  header->addWidget(Image3);
  header->addWidget(Image2);
  header->addWidget(Image1);
  outer->addWidget(Panel1);

  PageControl1 = Named(new QTabWidget, "PageControl1");
  PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 28px; }"));
  TabSheet1 = BuildScanFilePage();
  TabSheet3 = BuildScanFoldersPage();
  TabSheet2 = BuildScanTextPage();
  TabSheet4 = BuildScanUrlsPage();
  TabSheet5 = BuildSettingsPage();
  TabSheet6 = BuildFiltersPage();
  PageControl1->addTab(TabSheet1, QStringLiteral("  Scan File  "));
  PageControl1->addTab(TabSheet3, QStringLiteral("  Scan Folders  "));
  PageControl1->addTab(TabSheet2, QStringLiteral("  Scan Text  "));
  PageControl1->addTab(TabSheet4, QStringLiteral("  Scan URLs  "));
  PageControl1->addTab(TabSheet5, QStringLiteral("  Settings  "));
  PageControl1->addTab(TabSheet6, QStringLiteral("  Filters  "));
  auto* pages = new QVBoxLayout;
  pages->setContentsMargins(12, 17, 12, 12);
  pages->addWidget(PageControl1);
  outer->addLayout(pages, 1);
  setCentralWidget(central);
}

QWidget* TForm1::BuildScanFilePage() {
  auto* page = Named(new QWidget, "TabSheet1");
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("Select File:"));
  Edit1 = Named(new QLineEdit, "Edit1");
  label->setBuddy(Edit1);
  Button1 = MakeButton("Button1", QStringLiteral("..."));
  Button1->setAccessibleName(QStringLiteral("Browse for the file to scan"));
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(Edit1, 1);
  pathRow->addWidget(Button1);
  Button2 = MakeButton("Button2", QStringLiteral("Scan"), true);
  Button26 = MakeButton("Button26", QStringLiteral("Stop"));
  ProgressBar3 = MakeProgressBar("ProgressBar3", QStringLiteral("Scan File progress"));
  Memo1 = MakeResultBox("Memo1", QStringLiteral("Addresses found in the file"));
  Button11 = MakeButton("Button11", QStringLiteral("Select All"));
  Button7 = MakeButton("Button7", QStringLiteral("Export"));
  Button9 = MakeButton("Button9", QStringLiteral("Clipboard"));
  Button10 = MakeButton("Button10", QStringLiteral("Clear"));
  layout->addWidget(label);
  layout->addLayout(pathRow);
  layout->addLayout(ScanRow(Button2, Button26, ProgressBar3));
  layout->addWidget(Memo1, 1);
  layout->addLayout(PaneButtons({Button11, Button7, Button9, Button10}));
  return page;
}

QWidget* TForm1::BuildScanFoldersPage() {
  auto* page = Named(new QWidget, "TabSheet3");
  auto* layout = new QVBoxLayout(page);
  auto* folderLabel = new QLabel(QStringLiteral("Select Folder"));
  Edit2 = Named(new QLineEdit, "Edit2");
  folderLabel->setBuddy(Edit2);
  Button3 = MakeButton("Button3", QStringLiteral("..."));
  Button3->setAccessibleName(QStringLiteral("Browse for the folder to scan"));
  auto* maskLabel = new QLabel(QStringLiteral("Mask:"));
  Edit3 = Named(new QLineEdit(QStringLiteral("*.*")), "Edit3");
  maskLabel->setBuddy(Edit3);
  auto* grid = new QGridLayout;
  grid->addWidget(folderLabel, 0, 0);
  grid->addWidget(maskLabel, 0, 2);
  grid->addWidget(Edit2, 1, 0);
  grid->addWidget(Button3, 1, 1);
  grid->addWidget(Edit3, 1, 2);
  grid->setColumnStretch(0, 4);
  grid->setColumnStretch(2, 1);
  Button4 = MakeButton("Button4", QStringLiteral("Scan"), true);
  Button5 = MakeButton("Button5", QStringLiteral("Stop"));
  ProgressBar2 = MakeProgressBar("ProgressBar2", QStringLiteral("Scan Folders progress"));
  Memo2 = MakeResultBox("Memo2", QStringLiteral("Addresses found in the folder"));
  Button15 = MakeButton("Button15", QStringLiteral("Select All"));
  Button12 = MakeButton("Button12", QStringLiteral("Export"));
  Button13 = MakeButton("Button13", QStringLiteral("Clipboard"));
  Button14 = MakeButton("Button14", QStringLiteral("Clear"));
  layout->addLayout(grid);
  layout->addLayout(ScanRow(Button4, Button5, ProgressBar2));
  layout->addWidget(Memo2, 1);
  layout->addLayout(PaneButtons({Button15, Button12, Button13, Button14}));
  return page;
}

QWidget* TForm1::BuildScanTextPage() {
  auto* page = Named(new QWidget, "TabSheet2");
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("Insert Text:"));
  Memo4 = Named(new QPlainTextEdit, "Memo4");
  Memo4->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo4->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo4->setAccessibleName(QStringLiteral("Text to scan"));
  Memo4->setTabChangesFocus(true);
  label->setBuddy(Memo4);
  Button6 = MakeButton("Button6", QStringLiteral("Scan"), true);
  Button27 = MakeButton("Button27", QStringLiteral("Stop"));
  ProgressBar4 = MakeProgressBar("ProgressBar4", QStringLiteral("Scan Text progress"));
  Memo3 = MakeResultBox("Memo3", QStringLiteral("Addresses found in the text"));
  Button19 = MakeButton("Button19", QStringLiteral("Select All"));
  Button16 = MakeButton("Button16", QStringLiteral("Export"));
  Button17 = MakeButton("Button17", QStringLiteral("Clipboard"));
  Button18 = MakeButton("Button18", QStringLiteral("Clear"));
  layout->addWidget(label);
  layout->addWidget(Memo4, 1);
  layout->addLayout(ScanRow(Button6, Button27, ProgressBar4));
  layout->addWidget(Memo3, 1);
  layout->addLayout(PaneButtons({Button19, Button16, Button17, Button18}));
  return page;
}

QWidget* TForm1::BuildScanUrlsPage() {
  auto* page = Named(new QWidget, "TabSheet4");
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("Select Text File with URLs (One URL per Line):"));
  Edit4 = Named(new QLineEdit, "Edit4");
  label->setBuddy(Edit4);
  Button8 = MakeButton("Button8", QStringLiteral("..."));
  Button8->setAccessibleName(QStringLiteral("Browse for the list of URLs"));
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(Edit4, 1);
  pathRow->addWidget(Button8);
  Button25 = MakeButton("Button25", QStringLiteral("Scan"), true);
  Button28 = MakeButton("Button28", QStringLiteral("Stop"));
  ProgressBar1 = MakeProgressBar("ProgressBar1", QStringLiteral("Scan URLs progress"));
  Memo5 = MakeResultBox("Memo5", QStringLiteral("Addresses found in the web pages"));
  Button23 = MakeButton("Button23", QStringLiteral("Select All"));
  Button20 = MakeButton("Button20", QStringLiteral("Export"));
  Button21 = MakeButton("Button21", QStringLiteral("Clipboard"));
  Button22 = MakeButton("Button22", QStringLiteral("Clear"));
  layout->addWidget(label);
  layout->addLayout(pathRow);
  layout->addLayout(ScanRow(Button25, Button28, ProgressBar1));
  layout->addWidget(Memo5, 1);
  layout->addLayout(PaneButtons({Button23, Button20, Button21, Button22}));
  return page;
}

QWidget* TForm1::BuildSettingsPage() {
  auto* page = Named(new QWidget, "TabSheet5");
  auto* layout = new QVBoxLayout(page);
  auto check = [](const char* name, const char* caption, bool ticked) {
    auto* box = Named(new QCheckBox(QString::fromLatin1(caption)), name);
    box->setChecked(ticked);
    return box;
  };
  CheckBox4 = check("CheckBox4", "Notify me if there is a new version available", true);
  CheckBox5 = check("CheckBox5", "Always show a message once scan has finished", true);
  CheckBox2 = check("CheckBox2", "Add to SendTo Menu", false);
  CheckBox1 = check("CheckBox1", "Recursively scan sub-folders", true);
  CheckBox8 = check("CheckBox8", "Skip files marked as hidden files", true);
  CheckBox7 = check("CheckBox7", "Skip files marked as system files", true);
  CheckBox6 = check("CheckBox6", "Skip files bigger than N MBs in size", true);
  SpinEdit1 = Named(new TSpinEdit(1, 100000, 50), "SpinEdit1");
  SpinEdit1->setAccessibleName(QStringLiteral("Size limit in MB"));
  auto* megabytes = new QLabel(QStringLiteral("MB(s)"));
  megabytes->setBuddy(SpinEdit1);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addSpacing(20);
  sizeRow->addWidget(SpinEdit1);
  sizeRow->addWidget(megabytes);
  sizeRow->addStretch();
  layout->addWidget(UnderlinedLabel(QStringLiteral("General Options")));
  layout->addWidget(CheckBox4);
  layout->addWidget(CheckBox5);
  layout->addWidget(CheckBox2);
  layout->addSpacing(12);
  layout->addWidget(UnderlinedLabel(QStringLiteral("Scan Folders Options")));
  layout->addWidget(CheckBox1);
  layout->addWidget(CheckBox8);
  layout->addWidget(CheckBox7);
  layout->addWidget(CheckBox6);
  layout->addLayout(sizeRow);
  layout->addStretch();
  return page;
}

QWidget* TForm1::BuildFiltersPage() {
  auto* page = Named(new QWidget, "TabSheet6");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(12, 12, 12, 12);
  PageControl2 = Named(new QTabWidget, "PageControl2");
  PageControl2->setStyleSheet(QStringLiteral("QTabBar::tab { height: 23px; }"));
  TabSheet7 = Named(new QWidget, "TabSheet7");
  auto* inner = new QVBoxLayout(TabSheet7);
  CheckBox3 =
      Named(new QCheckBox(QStringLiteral("Exclude Email Addresses that Contain Specific Words")),
            "CheckBox3");
  Label7 = Named(new QLabel(QStringLiteral("Add Word to Filter: (RegEx or WildCard)")), "Label7");
  Edit5 = Named(new QLineEdit, "Edit5");
  Label7->setBuddy(Edit5);
  Button24 = MakeButton("Button24", QStringLiteral("Add"));
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(Edit5, 1);
  addRow->addWidget(Button24);
  Memo6 = Named(new QPlainTextEdit, "Memo6");
  Memo6->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo6->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo6->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo6->setAccessibleName(QStringLiteral("Exclusion filter, one entry per line"));
  Memo6->setTabChangesFocus(true);
  inner->addWidget(CheckBox3);
  inner->addWidget(Label7);
  inner->addLayout(addRow);
  inner->addWidget(Memo6, 1);
  PageControl2->addTab(TabSheet7, QStringLiteral("  Exclude  "));
  layout->addWidget(PageControl2);
  return page;
}

void TForm1::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File1"));
  OpenChangelog1 = Named(file->addAction(QStringLiteral("Open Changelog")), "OpenChangelog1");
  OpenEula1 = Named(file->addAction(QStringLiteral("Open EULA")), "OpenEula1");
  N1 = Named(file->addSeparator(), "N1");
  Exit1 = Named(file->addAction(QStringLiteral("Exit")), "Exit1");
  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  Homepage1 = Named(help->addAction(QStringLiteral("Homepage")), "Homepage1");
  CheckforUpdates1 =
      Named(help->addAction(QStringLiteral("Check for Updates")), "CheckforUpdates1");
  About1 = Named(help->addAction(QStringLiteral("About")), "About1");
}

void TForm1::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (starting_) {
      if (!startupError_) startupError_ = std::current_exception();
    } else {
      ShowErrorBox(QString::fromStdString(error.what()));
    }
  }
}

void TForm1::OnClick(QAbstractButton* button, void (TForm1::*handler)()) {
  connect(button, &QAbstractButton::clicked, this,
          [this, handler] { Guarded([&] { (this->*handler)(); }); });
}

void TForm1::OnTrigger(QAction* action, void (TForm1::*handler)()) {
  connect(action, &QAction::triggered, this,
          [this, handler] { Guarded([&] { (this->*handler)(); }); });
}

void TForm1::ConnectHandlers() {
  const std::pair<QCheckBox*, void (TForm1::*)()> boxes[] = {
      {CheckBox1, &TForm1::CheckBox1Click}, {CheckBox2, &TForm1::CheckBox2Click},
      {CheckBox3, &TForm1::CheckBox3Click}, {CheckBox4, &TForm1::CheckBox4Click},
      {CheckBox5, &TForm1::CheckBox5Click}, {CheckBox6, &TForm1::CheckBox6Click},
      {CheckBox7, &TForm1::CheckBox7Click}, {CheckBox8, &TForm1::CheckBox8Click}};
  for (const auto& [box, handler] : boxes) {
    connect(box, &QCheckBox::toggled, this,
            [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });
  }
  connect(SpinEdit1, &TSpinEdit::textChanged, this,
          [this] { Guarded([&] { SpinEdit1Change(); }); });
  connect(Memo6, &QPlainTextEdit::textChanged, this, [this] { Guarded([&] { Memo6Change(); }); });
  OnClick(Button24, &TForm1::Button24Click);
  OnTrigger(Exit1, &TForm1::Exit1Click);
  connect(Timer3, &QTimer::timeout, this, [this] { Guarded([&] { Timer3Timer(); }); });
}

void TForm1::FormCreate() {
  starting_ = true;
  startupError_ = nullptr;
  // Each step may fail; a failure ends start-up at that step and the window runs without the
  // later ones. A handler fired by setting a control records its error instead of showing it.
  auto step = [this](const std::function<void()>& body) {
    body();
    if (startupError_) std::rethrow_exception(std::exchange(startupError_, nullptr));
  };
  try {
    // Key preview: every key typed in the window reaches FormKeyPress first. Drops are seen by
    // the same application-wide filter.
    step([&] { qApp->installEventFilter(this); });
    step([&] { setAcceptDrops(true); });
    step([&] { ReplaceExcludeList(ExcludeSnapshot::Build({})); });
    step([&] { CheckBox1->setChecked(ReadRegBool(QStringLiteral("RecursiveScanFolders"), true)); });
    step([&] { CheckBox2->setChecked(ReadRegBool(QStringLiteral("SendTo"), false)); });
    step([&] {
      CheckBox3->setChecked(ReadRegBool(QStringLiteral("ExcludeEmails"), false));
      ExcludeEnabled = CheckBox3->isChecked();
    });
    step(
        [&] { CheckBox4->setChecked(ReadRegBool(QStringLiteral("NotifyMeOnNewVersions"), true)); });
    step([&] {
      CheckBox5->setChecked(ReadRegBool(QStringLiteral("AlwaysShowMessageOnceScanFinished"), true));
    });
    step([&] { CheckBox6->setChecked(ReadRegBool(QStringLiteral("SkipFilesBiggerThan"), true)); });
    step([&] { CheckBox7->setChecked(ReadRegBool(QStringLiteral("SkipSystemFiles"), true)); });
    step([&] { CheckBox8->setChecked(ReadRegBool(QStringLiteral("SkipHiddenFiles"), true)); });
    step([&] { SpinEdit1->setValue(ReadRegInt(QStringLiteral("MBsValue"), 50)); });
    step([&] {
      PageControl1->setCurrentIndex(0);
      PageControl2->setCurrentIndex(0);
    });
    step([&] {
      try {
        LoadTldLists(dataDir_.isEmpty() ? GetDataDir() : dataDir_.toStdString());
      } catch (const TldReadError& error) {
        throw std::runtime_error(error.what());
      }
    });
    step([&] { LoadExcludeList(); });
    step([&] { ApplyCommandLine(); });
    step([&] { RestoreWindowPlacement(this); });
    step([&] { Timer3->start(); });
  } catch (const std::exception& error) {
    starting_ = false;
    ShowErrorBox(QString::fromStdString(error.what()));
  }
  starting_ = false;
}

void TForm1::ApplyCommandLine() {
  if (arguments_.size() < 2) return;
  QString argument = arguments_.at(1);
  // A launcher may hand the path over still in its quotes.
  if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"')) &&
      argument.endsWith(QLatin1Char('"'))) {
    argument = argument.mid(1, argument.size() - 2);
  }
  const QFileInfo info(argument);
  if (info.exists() && !info.isDir()) {
    PageControl1->setCurrentIndex(0);
    Edit1->setText(argument);
  } else if (info.isDir()) {
    PageControl1->setCurrentIndex(1);
    Edit2->setText(argument);
  }
}

QString TForm1::ExcludeFilePath() {
  return UserConfigDir() + QStringLiteral("Exclude.db");
}

void TForm1::LoadExcludeList() {
  const std::string text = LoadExcludeListFromFile(ExcludeFilePath().toStdString());
  const QString boxText =
      QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The box raises its change only when its text really changes.
  if (Memo6->toPlainText() != boxText) Memo6->setPlainText(boxText);
}

void TForm1::Memo6Change() {
  const QString text = BoxTextToFileText(Memo6->toPlainText());
  const std::string utf8 = text.toStdString();
  // A failed write is ignored: the list below still changes, only the next start loses it.
  if (QDir().mkpath(UserConfigDir())) {
    QSaveFile file(ExcludeFilePath());
    if (file.open(QIODevice::WriteOnly)) {
      file.write(utf8.data(), static_cast<qint64>(utf8.size()));
      file.commit();
    }
  }
  ReplaceExcludeList(ExcludeListFromBoxText(utf8));
}

void TForm1::Button24Click() {
  const QString entry = Edit5->text();
  if (ExcludeList()->Contains(entry.toStdString())) return;
  const QString text = Memo6->toPlainText();
  QTextCursor cursor(Memo6->document());
  cursor.movePosition(QTextCursor::End);
  // An empty last line takes the entry and a line break; otherwise the entry starts a new line.
  if (text.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
    cursor.insertText(entry + QLatin1Char('\n'));
  } else {
    cursor.insertText(QLatin1Char('\n') + entry);
  }
}

void TForm1::CheckBox1Click() {
  WriteRegBool(QStringLiteral("RecursiveScanFolders"), CheckBox1->isChecked());
}

void TForm1::CheckBox2Click() {
  WriteRegBool(QStringLiteral("SendTo"), CheckBox2->isChecked());
  CheckBoxShortcut(CheckBox2->isChecked());
}

void TForm1::CheckBox3Click() {
  ExcludeEnabled = CheckBox3->isChecked();
  WriteRegBool(QStringLiteral("ExcludeEmails"), CheckBox3->isChecked());
}

void TForm1::CheckBox4Click() {
  WriteRegBool(QStringLiteral("NotifyMeOnNewVersions"), CheckBox4->isChecked());
}

void TForm1::CheckBox5Click() {
  WriteRegBool(QStringLiteral("AlwaysShowMessageOnceScanFinished"), CheckBox5->isChecked());
}

void TForm1::CheckBox6Click() {
  WriteRegBool(QStringLiteral("SkipFilesBiggerThan"), CheckBox6->isChecked());
}

void TForm1::CheckBox7Click() {
  WriteRegBool(QStringLiteral("SkipSystemFiles"), CheckBox7->isChecked());
}

void TForm1::CheckBox8Click() {
  WriteRegBool(QStringLiteral("SkipHiddenFiles"), CheckBox8->isChecked());
}

void TForm1::SpinEdit1Change() {
  WriteRegInt(QStringLiteral("MBsValue"), SpinEdit1->value());
}

bool TForm1::FormCloseQuery() {
  ClosingFlag = true;
  return true;
}

void TForm1::FormClose() {
  SaveWindowPlacement(this);
  ClosingFlag = true;
}

void TForm1::FormKeyPress(QChar key) {
  if (key.unicode() == 27) close();
}

void TForm1::Exit1Click() {
  close();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    // Placed here rather than at start-up: the restored size is final only now, and the window
    // is not yet on the screen, so it appears in its place at once.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) CenterOnScreen(this);
    // The focus starts on the pages, not on the first Tab stop, a header picture, where Enter or
    // Space would open a web page.
    if (!focusWidget()) PageControl1->setFocus(Qt::ActiveWindowFocusReason);
    // The page active when the window first appears shows its pane as a switch to it would.
    PageShown(PageControl1->currentIndex());
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool allowed = true;
  Guarded([&] { allowed = FormCloseQuery(); });
  if (!allowed) {
    event->ignore();
    return;
  }
  Guarded([&] { FormClose(); });
  event->accept();
}

bool TForm1::IsOwnWidget(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && widget->window() == this;
}

bool TForm1::DroppedFilesHandler(QEvent* event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (!drag->mimeData()->hasUrls()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  if (!drop->mimeData()->hasUrls()) return false;
  const int page = PageControl1->currentIndex();
  if (page < 4) {
    for (const QUrl& url : drop->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QString path = url.toLocalFile();
      const QFileInfo info(path);
      if (info.exists() && !info.isDir()) {
        if (page == 0) Edit1->setText(path);
        if (page == 3) Edit4->setText(path);
        if (page == 1) Edit2->setText(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
      } else if (info.isDir() && page == 1) {
        Edit2->setText(path);
      }
    }
  }
  drop->acceptProposedAction();
  return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (IsOwnWidget(watched) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Guarded([&] { FormKeyPress(QChar(27)); });
        return true;
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (IsOwnWidget(watched)) {
        bool handled = false;
        Guarded([&] { handled = DroppedFilesHandler(event); });
        return handled;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tessarine
