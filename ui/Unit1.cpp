/*
 * Builds the main window in code and runs its settings, exclusion list, drops and closing. The
 * constructor makes the controls, connects them and only then loads the stored values, so loading
 * passes through the same handlers as a user's change. The scan pages live in an array indexed by
 * tab position, which the command line and the drop handler both rely on. The box of exclusion
 * entries is the master copy from which the file and the filter in state_ are remade. Handlers run
 * inside Guarded(), which decides whether an error is shown or kept for start-up.
 */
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

#include "engine/DataFolder.h"
#include "engine/Exclude.h"
#include "engine/Validation.h"
#include "scan/FolderWorkers.h"
#include "settings/uSaveReg.h"
#include "ui/FormSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/ScanPage.h"
#include "ui/TSpinEdit.h"
#include "ui/WindowPlacement.h"

namespace tessarine {

namespace {

// Hands the object back with its own type, so that creating, naming and storing it fit one
// expression; it serves actions and timers as well as widgets.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The picture itself holds no text, so the hint doubles as the accessible name that a screen
// reader speaks. The fixed size equals the size the badges are drawn at, which avoids cropping.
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

// A path field with its browse button.
QHBoxLayout* PathRow(QLineEdit* path, QPushButton* browse) {
  auto* row = new QHBoxLayout;
  row->addWidget(path, 1);
  row->addWidget(browse);
  return row;
}

// The names and texts of the four scan pages, in tab order.
const ScanPageNames kScanPages[kScanPageCount] = {
    {"TabSheet1", "Button2", "Button26", "ProgressBar3", QStringLiteral("Scan File progress"),
     "Memo1", QStringLiteral("Addresses found in the file"), "Button11", "Button7", "Button9",
     "Button10", DropTarget::File},
    {"TabSheet3", "Button4", "Button5", "ProgressBar2", QStringLiteral("Scan Folders progress"),
     "Memo2", QStringLiteral("Addresses found in the folder"), "Button15", "Button12", "Button13",
     "Button14", DropTarget::FileOrFolder},
    {"TabSheet2", "Button6", "Button27", "ProgressBar4", QStringLiteral("Scan Text progress"),
     "Memo3", QStringLiteral("Addresses found in the text"), "Button19", "Button16", "Button17",
     "Button18", DropTarget::None},
    {"TabSheet4", "Button25", "Button28", "ProgressBar1", QStringLiteral("Scan URLs progress"),
     "Memo5", QStringLiteral("Addresses found in the web pages"), "Button23", "Button20",
     "Button21", "Button22", DropTarget::File},
};

// The box separates lines with a single line feed, the file with a carriage return and line feed:
// "a\nb" becomes "a\r\nb". LoadExcludeList() makes the opposite change.
QString BoxTextToFileText(QString text) {
  return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace

// The order matters. Ticks and numbers set while building reach no handler, because nothing is
// connected yet; FormCreate() comes last because it fills controls whose handlers must already be
// in place. The resize comes before it too, so that a restored placement is not overwritten by the
// standard size, and after BuildMenu(), whose menu bar adds to the height.
TForm1::TForm1(const QStringList& arguments, QWidget* parent, const QString& dataDir)
    : QMainWindow(parent), arguments_(arguments), dataDir_(dataDir) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Orvandel Tessarine v1.2"));
  BuildLayout();
  BuildMenu();
  Timer3 = Named(new QTimer(this), "Timer3");
  // Runs once, one second after the last step of FormCreate() starts it; if start-up fails
  // earlier, it does not start there.
  Timer3->setSingleShot(true);
  Timer3->setInterval(1000);
  ConnectHandlers();
  ConnectScanHandlers();
  ConnectFolderHandlers();
  ConnectUrlHandlers();
  ConnectUpdateHandlers();
  resize(833, 607 + menuBar()->sizeHint().height());
  FormCreate();
}

TForm1::~TForm1() {
  // The filter sees events of the whole application, so it is taken off while the window's members
  // still exist; destroying them and the child widgets can raise further events.
  qApp->removeEventFilter(this);
}

void TForm1::BuildLayout() {
  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  Panel1 = Named(new QWidget, "Panel1");
  Panel1->setFixedHeight(75);
  // A plain child widget does not paint its own background by default, so without this the
  // palette's blue would not show.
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
  // The pages must exist before the addTab calls below, which use the TabSheet members set here.
  BuildScanPages();
  TabSheet5 = BuildSettingsPage();
  TabSheet6 = BuildFiltersPage();
  // The order of the first four tabs must stay that of kScanPages and of the Page values, although
  // the TabSheet numbers run 1, 3, 2, 4: a Page value is used as a tab index, and a tab index
  // picks the entry of scanPages_.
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

void TForm1::BuildScanPages() {
  // Each page's own rows go on top; the rest of a scan page is the same on all four.
  const auto build = [this](Page which, QLineEdit* path,
                            const std::function<void(QVBoxLayout*)>& addInput) -> ScanPage& {
    // One index selects both the names to build with and the slot to keep the result in. The save
    // dialog and exports_ are handed over by address and are the same for the four pages.
    const int index = static_cast<int>(which);
    scanPages_[index] = BuildScanPage(kScanPages[index], addInput, path, &SaveDialog1, &exports_);
    return scanPages_[index];
  };

  auto* fileLabel = new QLabel(QStringLiteral("Select File:"));
  Edit1 = Named(new QLineEdit, "Edit1");
  fileLabel->setBuddy(Edit1);
  Button1 = MakeButton("Button1", QStringLiteral("..."));
  Button1->setAccessibleName(QStringLiteral("Browse for the file to scan"));
  // The function captures local labels by reference, so it has to be called before
  // BuildScanPages() returns. The same goes for the three pages below.
  const ScanPage& file = build(Page::ScanFile, Edit1, [&](QVBoxLayout* layout) {
    layout->addWidget(fileLabel);
    layout->addLayout(PathRow(Edit1, Button1));
  });
  TabSheet1 = file.sheet;
  // These members are second names for widgets that the scanPages_ entry also points to. Replacing
  // a widget in one place without the other would split the handlers from the page.
  Button2 = file.scan, Button26 = file.stop, ProgressBar3 = file.bar, Memo1 = file.box;
  Button11 = file.selectAll, Button7 = file.exportButton, Button9 = file.clipboard;
  Button10 = file.clear;

  auto* folderLabel = new QLabel(QStringLiteral("Select Folder"));
  Edit2 = Named(new QLineEdit, "Edit2");
  folderLabel->setBuddy(Edit2);
  Button3 = MakeButton("Button3", QStringLiteral("..."));
  Button3->setAccessibleName(QStringLiteral("Browse for the folder to scan"));
  auto* maskLabel = new QLabel(QStringLiteral("Mask:"));
  Edit3 = Named(new QLineEdit(QStringLiteral("*.*")), "Edit3");
  maskLabel->setBuddy(Edit3);
  const ScanPage& folders = build(Page::ScanFolders, Edit2, [&](QVBoxLayout* layout) {
    auto* grid = new QGridLayout;
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(maskLabel, 0, 2);
    grid->addWidget(Edit2, 1, 0);
    grid->addWidget(Button3, 1, 1);
    grid->addWidget(Edit3, 1, 2);
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
  });
  TabSheet3 = folders.sheet;
  Button4 = folders.scan, Button5 = folders.stop, ProgressBar2 = folders.bar, Memo2 = folders.box;
  Button15 = folders.selectAll, Button12 = folders.exportButton, Button13 = folders.clipboard;
  Button14 = folders.clear;

  auto* textLabel = new QLabel(QStringLiteral("Insert Text:"));
  Memo4 = Named(new QPlainTextEdit, "Memo4");
  Memo4->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo4->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo4->setAccessibleName(QStringLiteral("Text to scan"));
  // Tab moves on to the next control instead of typing a tab character, so that keyboard users can
  // leave the box.
  Memo4->setTabChangesFocus(true);
  textLabel->setBuddy(Memo4);
  // This page has no path field and passes null. Its DropTarget::None keeps the drop handler away
  // from the path, and ApplyCommandLine() chooses only between the file and folder pages.
  const ScanPage& text = build(Page::ScanText, nullptr, [&](QVBoxLayout* layout) {
    layout->addWidget(textLabel);
    layout->addWidget(Memo4, 1);
  });
  TabSheet2 = text.sheet;
  Button6 = text.scan, Button27 = text.stop, ProgressBar4 = text.bar, Memo3 = text.box;
  Button19 = text.selectAll, Button16 = text.exportButton, Button17 = text.clipboard;
  Button18 = text.clear;

  auto* urlsLabel = new QLabel(QStringLiteral("Select Text File with URLs (One URL per Line):"));
  Edit4 = Named(new QLineEdit, "Edit4");
  urlsLabel->setBuddy(Edit4);
  Button8 = MakeButton("Button8", QStringLiteral("..."));
  Button8->setAccessibleName(QStringLiteral("Browse for the list of URLs"));
  const ScanPage& urls = build(Page::ScanUrls, Edit4, [&](QVBoxLayout* layout) {
    layout->addWidget(urlsLabel);
    layout->addLayout(PathRow(Edit4, Button8));
  });
  TabSheet4 = urls.sheet;
  Button25 = urls.scan, Button28 = urls.stop, ProgressBar1 = urls.bar, Memo5 = urls.box;
  Button23 = urls.selectAll, Button20 = urls.exportButton, Button21 = urls.clipboard;
  Button22 = urls.clear;
}

QWidget* TForm1::BuildSettingsPage() {
  auto* page = Named(new QWidget, "TabSheet5");
  auto* layout = new QVBoxLayout(page);
  // The ticks given here equal the defaults passed to ReadRegBool in FormCreate(), as the 50 below
  // equals the one passed to ReadRegInt. With default settings, loading therefore changes no
  // control and calls no handler; alter both places together.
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
  CheckBox9 = check("CheckBox9", "Look inside documents, mail and archives", false);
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
  layout->addWidget(CheckBox9);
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

// The entry field and its button only append to the box beneath them. The box may also be edited
// by hand, and both ways end in Memo6Change().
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

// Keeps exceptions from passing through Qt's signal and event code, which is not made to carry
// them. During start-up the first error is stored with its type for the running step to rethrow,
// and later ones are dropped; afterwards the error is shown at once.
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

// The window is the connection's context object, so the connection ends with it. The handler
// pointer is captured by value because the click comes long after this call has returned.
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
      {CheckBox7, &TForm1::CheckBox7Click}, {CheckBox8, &TForm1::CheckBox8Click},
      {CheckBox9, &TForm1::CheckBox9Click}};
  for (const auto& [box, handler] : boxes) {
    // The signal is toggled, not clicked, so a change made by code calls the handler too. The
    // handler is captured under a new name because C++17 lambdas cannot capture a structured
    // binding directly.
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

// Loads what the window needs as a chain of steps, each depending on those before it having
// succeeded. Settings come first, then the lists, then the command line and the placement. If the
// domain lists fail to load, for example, the exclusion list stays unread, the command line is not
// applied and the timer is not started.
void TForm1::FormCreate() {
  starting_ = true;
  startupError_ = nullptr;
  // Each step may fail; a failure ends start-up at that step and the window runs without the
  // later ones. A handler fired by setting a control records its error instead of showing it.
  auto step = [this](const std::function<void()>& body) {
    body();
    // An error inside a signal handler was caught by Guarded() and never reached body(), so it is
    // raised again here. The exchange empties the store first, leaving nothing behind for a later
    // step.
    if (startupError_) std::rethrow_exception(std::exchange(startupError_, nullptr));
  };
  try {
    // Key preview: every key typed in the window reaches FormKeyPress first. Drops are seen by
    // the same application-wide filter.
    step([&] { qApp->installEventFilter(this); });
    step([&] { setAcceptDrops(true); });
    // An empty list stands in until LoadExcludeList(), so a step that fails in between leaves a
    // filter with no entries.
    step([&] { state_.exclude.Replace(ExcludeSnapshot::Build({})); });
    step([&] { CheckBox1->setChecked(ReadRegBool(QStringLiteral("RecursiveScanFolders"), true)); });
    // The box is built unticked, so a stored true counts as a change: CheckBox2Click() then writes
    // the setting back and asks for the shortcut again at each such start. A stored false calls
    // nothing.
    step([&] { CheckBox2->setChecked(ReadRegBool(QStringLiteral("SendTo"), false)); });
    step([&] {
      CheckBox3->setChecked(ReadRegBool(QStringLiteral("ExcludeEmails"), false));
      // Set directly because an unticked box loaded with false sends no signal, and the filter's
      // switch would then depend on its own initial value.
      state_.exclude.SetEnabled(CheckBox3->isChecked());
    });
    step(
        [&] { CheckBox4->setChecked(ReadRegBool(QStringLiteral("NotifyMeOnNewVersions"), true)); });
    step([&] {
      CheckBox5->setChecked(ReadRegBool(QStringLiteral("AlwaysShowMessageOnceScanFinished"), true));
    });
    step([&] { CheckBox6->setChecked(ReadRegBool(QStringLiteral("SkipFilesBiggerThan"), true)); });
    step([&] { CheckBox7->setChecked(ReadRegBool(QStringLiteral("SkipSystemFiles"), true)); });
    step([&] { CheckBox8->setChecked(ReadRegBool(QStringLiteral("SkipHiddenFiles"), true)); });
    // setValue() clamps, so a stored 0 becomes 1; the changed text then calls SpinEdit1Change(),
    // which stores the 1. A stored 50 matches the built text and writes nothing.
    step([&] { SpinEdit1->setValue(ReadRegInt(QStringLiteral("MBsValue"), 50)); });
    step([&] { CheckBox9->setChecked(ReadRegBool(QStringLiteral("ReadDocuments"), false)); });
    step([&] {
      PageControl1->setCurrentIndex(0);
      PageControl2->setCurrentIndex(0);
    });
    step([&] {
      // A folder given to the constructor takes the place of the program's usual data folder.
      ThrowIfFailed(LoadTldLists(dataDir_.isEmpty() ? DataDir() : dataDir_.toStdString(),
                                 state_.tlds, state_.pump));
    });
    step([&] { LoadExcludeList(); });
    step([&] { ApplyCommandLine(); });
    step([&] { RestoreWindowPlacement(this); });
    step([&] { Timer3->start(); });
  } catch (const std::exception& error) {
    // Cleared before the box appears, so that an error from a handler that runs meanwhile is shown
    // and not stored where no step is left to raise it.
    starting_ = false;
    ShowErrorBox(QString::fromStdString(error.what()));
  }
  starting_ = false;
}

void TForm1::ApplyCommandLine() {
  // The first entry is the program's own name, so fewer than two means that no path was given.
  // Further arguments are not looked at.
  if (arguments_.size() < 2) return;
  QString argument = arguments_.at(1);
  // A launcher may hand the path over still in its quotes.
  if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"')) &&
      argument.endsWith(QLatin1Char('"'))) {
    // The size test keeps a lone quote from counting as both ends. A six-character "/a b" in
    // quotes gives mid(1, 4), which is /a b.
    argument = argument.mid(1, argument.size() - 2);
  }
  const QFileInfo info(argument);
  // A path that does not exist is dropped without a message, leaving the first tab and its empty
  // field.
  if (!info.exists()) return;
  const Page page = info.isDir() ? Page::ScanFolders : Page::ScanFile;
  PageControl1->setCurrentIndex(static_cast<int>(page));
  scanPages_[static_cast<int>(page)].path->setText(argument);
}

QString TForm1::ExcludeFilePath() {
  // The name is appended as it stands, so the folder has to end in a slash.
  return UserConfigDir() + QStringLiteral("Exclude.db");
}

void TForm1::LoadExcludeList() {
  // Reads the file into the filter and gets its text back for the box. The line ends are converted
  // before the comparison, since the box's text has bare line feeds and a list of several lines
  // would otherwise always seem different. Filling the box calls Memo6Change(), which saves the
  // file and builds the filter's list once more from the box's text.
  const std::string text =
      LoadExcludeListFromFile(ExcludeFilePath().toStdString(), state_.exclude, state_.pump);
  const QString boxText =
      QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The box raises its change only when its text really changes.
  if (Memo6->toPlainText() != boxText) Memo6->setPlainText(boxText);
}

// Runs at each change of the box, a single typed character included. The file and the filter are
// made from the same UTF-8 bytes, so a list that was saved reads back as the one in use.
void TForm1::Memo6Change() {
  const QString text = BoxTextToFileText(Memo6->toPlainText());
  const std::string utf8 = text.toStdString();
  // A failed write is ignored: the list below still changes, only the next start loses it.
  if (QDir().mkpath(UserConfigDir())) {
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so an
    // interrupted or failed write leaves the former list whole.
    QSaveFile file(ExcludeFilePath());
    if (file.open(QIODevice::WriteOnly)) {
      file.write(utf8.data(), static_cast<qint64>(utf8.size()));
      file.commit();
    }
  }
  state_.exclude.Replace(ExcludeListFromBoxText(utf8));
}

void TForm1::Button24Click() {
  const QString entry = Edit5->text();
  // Compared with the filter's current list, which follows the box at each change, so an entry
  // already there is not added twice.
  if (state_.exclude.Current()->Contains(entry.toStdString())) return;
  const QString text = Memo6->toPlainText();
  // A separate cursor leaves the user's own cursor and selection in place and keeps the box's undo
  // history. Inserting through it changes the box, and that calls Memo6Change() to save and apply
  // the entry.
  QTextCursor cursor(Memo6->document());
  cursor.movePosition(QTextCursor::End);
  // An empty last line takes the entry and a line break; otherwise the entry starts a new line.
  if (text.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
    // Adding a and then b to an empty box gives "a\n" and then "a\nb\n". If the box holds "a"
    // without a line break, adding b takes the other branch and gives "a\nb".
    cursor.insertText(entry + QLatin1Char('\n'));
  } else {
    cursor.insertText(QLatin1Char('\n') + entry);
  }
}

// Like the other check box handlers, this also runs when FormCreate() loads a value that differs
// from the built tick, and then writes the same value back.
void TForm1::CheckBox1Click() {
  WriteRegBool(QStringLiteral("RecursiveScanFolders"), CheckBox1->isChecked());
}

void TForm1::CheckBox2Click() {
  // Stored first: if writing throws, the shortcut is left as it was.
  WriteRegBool(QStringLiteral("SendTo"), CheckBox2->isChecked());
  CheckBoxShortcut(CheckBox2->isChecked());
}

void TForm1::CheckBox3Click() {
  // Switched before the setting is written, so the filter follows the box even if writing throws.
  state_.exclude.SetEnabled(CheckBox3->isChecked());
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

void TForm1::CheckBox9Click() {
  WriteRegBool(QStringLiteral("ReadDocuments"), CheckBox9->isChecked());
}

void TForm1::SpinEdit1Change() {
  // The value is stored at each keystroke and is not yet clamped: a typed 0 is stored as 0, and
  // when the focus leaves, the corrected text calls this again and stores 1.
  WriteRegInt(QStringLiteral("MBsValue"), SpinEdit1->value());
}

bool TForm1::FormCloseQuery() {
  // Raised on the UI thread before the window goes, so that a scan still on the stack below this
  // event sees it and ends.
  state_.closing = true;
  return true;
}

void TForm1::FormClose() {
  SaveWindowPlacement(this);
  state_.closing = true;
}

void TForm1::FormKeyPress(QChar key) {
  // 27 is the character code of Escape. close() leads to closeEvent(), the same way out as the
  // Exit command and the window's own close button.
  if (key.unicode() == 27) close();
}

void TForm1::Exit1Click() {
  close();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window gets further show events when it is hidden and shown again. Without this test it
  // would jump back to the centre each time and lose the place the user gave it.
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
  // Starts as true so that an error thrown by FormCloseQuery() is shown but does not keep the
  // window from closing.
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
  // The filter is installed on the application and so meets objects of other windows too. A dialog
  // or message box is its own window(), which keeps Escape and drops there out of this window's
  // hands. Objects that are not widgets give null and are refused.
  return widget && widget->window() == this;
}

// Returns true when the event is used up and must not reach the widget under the pointer. Drags
// without URLs, such as plain text, get false, so that the edit fields can take them in their
// usual way.
bool TForm1::DroppedFilesHandler(QEvent* event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Without the acceptance
    // below, Qt would not deliver the drop.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (!drag->mimeData()->hasUrls()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  if (!drop->mimeData()->hasUrls()) return false;
  const int index = PageControl1->currentIndex();
  // Only the scan tabs have an entry in scanPages_; on the Settings and Filters tabs the drop is
  // taken and nothing is set.
  if (IsScanPage(index)) {
    const ScanPage& page = scanPages_[index];
    // Each suitable item overwrites the path field, so of several dropped together the last one
    // stays. Links to web pages are passed over.
    for (const QUrl& url : drop->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QString path = url.toLocalFile();
      const QFileInfo info(path);
      if (info.exists() && !info.isDir()) {
        if (page.drop == DropTarget::File) page.path->setText(path);
        // The folder page takes the folder that holds the file: in /data/mail/list.txt the last
        // slash is at index 10, and left(11) gives /data/mail/.
        if (page.drop == DropTarget::FileOrFolder)
          page.path->setText(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
      } else if (info.isDir() && page.drop == DropTarget::FileOrFolder) {
        page.path->setText(path);
      }
    }
  }
  // Accepted even if no item suited the page; otherwise a text field under the pointer could
  // insert the URL as text.
  drop->acceptProposedAction();
  return true;
}

// Sees events of the whole application before their receivers do, so it must be quick for the
// types it does not handle. Returning true ends the event there.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // Only Escape is taken; other keys go on to the focused widget. Qt hands a key to the native
      // window object before the widget, and the widget test skips that first pass, so one press
      // is not handled twice.
      if (IsOwnWidget(watched) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Guarded([&] { FormKeyPress(QChar(27)); });
        return true;
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (IsOwnWidget(watched)) {
        // Stays false if the handler throws, and the event then goes on to the widget as usual.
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
