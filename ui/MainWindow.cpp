#include "ui/MainWindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "engine/DataFolder.h"
#include "engine/Exclude.h"
#include "engine/Validation.h"
#include "read/PictureReader.h"
#include "ui/AboutDialog.h"
#include "ui/Accessibility.h"
#include "ui/FileScanPage.h"
#include "ui/FiltersPage.h"
#include "ui/FolderScanPage.h"
#include "ui/HeaderBand.h"
#include "ui/LinkLabel.h"
#include "ui/MessageBoxes.h"
#include "ui/SettingsPage.h"
#include "ui/Shell.h"
#include "ui/TextScanPage.h"
#include "ui/UpdateNotifier.h"
#include "ui/UrlScanPage.h"
#include "ui/WindowPlacement.h"
#include "update/MakerSites.h"

namespace tessarine {

namespace {

// The first part of the names under which the window's size is stored ("Form1_X", "Form1_Y",
// "Form1_Max"): the names that settings files written by every version hold.
const QString kPlacementPrefix = QStringLiteral("Form1");

QAction* NamedAction(QAction* action, const char* name) {
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// Alt pressed and released alone enters the menu bar with its first menu drawn highlighted, as
// on the desktop the window's layout comes from; everything else is the application's style.
class MenuBarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
  // The base style highlights a menu only while it is open; entered from the keyboard, the
  // menu bar holds the focus and its current menu is drawn as highlighted too.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuBarItem && (option->state & State_Selected) && widget &&
        widget->hasFocus()) {
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QStyleOptionMenuItem highlighted(*item);
        highlighted.state |= State_Sunken;
        QProxyStyle::drawControl(element, &highlighted, painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

}  // namespace

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent, const QString& dataDir)
    : QMainWindow(parent), arguments_(arguments), dataDir_(dataDir) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Orvandel Tessarine v1.2"));
  // A language missing for text in pictures is named in the finish message, not on a terminal.
  SetPictureNoticesOnStandardError(false);
  BuildLayout();
  BuildMenu();
  updateNotifier_ = new UpdateNotifier(this, *settingsPage_, guard_);
  ConnectHandlers();
  resize(833, 607 + menuBar()->sizeHint().height());
  KeepBoxFramesAtFractionalScale();
  StartUp();
}

void MainWindow::KeepBoxFramesAtFractionalScale() {
  // On a screen scaled by a fraction (1.5), the style's frame of a text or result box falls
  // between pixels and is lost at the top and left; a border of the box's own stays whole.
  const qreal ratio = qGuiApp->devicePixelRatio();
  if (ratio == std::floor(ratio)) return;
  for (QAbstractScrollArea* box : findChildren<QAbstractScrollArea*>()) {
    box->setStyleSheet(QStringLiteral("QAbstractScrollArea { border: 1px solid palette(mid); }"));
  }
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // The pages go first, while what they use is still there: the folder scan's workers are asked
  // to stop and waited for.
  disconnect(pages_, nullptr, this, nullptr);
  delete pages_;
}

void MainWindow::BuildLayout() {
  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  headerBand_ = new HeaderBand;
  outer->addWidget(headerBand_);

  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("pages"));
  pages_->setStyleSheet(QStringLiteral("QTabBar::tab { height: 28px; }"));
  settingsPage_ = new SettingsPage;
  filtersPage_ = new FiltersPage(state_, guard_);
  const ScanPageServices services{&state_, settingsPage_, &guard_, &exportDialog_, &exports_};
  fileScanPage_ = new FileScanPage(services);
  folderScanPage_ = new FolderScanPage(services);
  textScanPage_ = new TextScanPage(services);
  urlScanPage_ = new UrlScanPage(services);
  scanPages_ = {fileScanPage_, folderScanPage_, textScanPage_, urlScanPage_};
  pages_->addTab(fileScanPage_, QStringLiteral("  Scan File  "));
  pages_->addTab(folderScanPage_, QStringLiteral("  Scan Folders  "));
  pages_->addTab(textScanPage_, QStringLiteral("  Scan Text  "));
  pages_->addTab(urlScanPage_, QStringLiteral("  Scan URLs  "));
  pages_->addTab(settingsPage_, QStringLiteral("  Settings  "));
  pages_->addTab(filtersPage_, QStringLiteral("  Filters  "));
  AnnounceTrimmedTabNames(pages_);
  // Every tab shows at the window's smallest size: the tab bar asks for its whole width.
  pages_->setUsesScrollButtons(false);
  auto* margins = new QVBoxLayout;
  margins->setContentsMargins(12, 17, 12, 12);
  margins->addWidget(pages_);
  outer->addLayout(margins, 1);
  setCentralWidget(central);
}

void MainWindow::BuildMenu() {
  auto* style = new MenuBarStyle(QApplication::style()->name());
  style->setParent(menuBar());
  menuBar()->setStyle(style);
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("fileMenu"));
  menu_.openChangelog =
      NamedAction(file->addAction(QStringLiteral("Open Changelog")), "openChangelogAction");
  menu_.openEula = NamedAction(file->addAction(QStringLiteral("Open EULA")), "openEulaAction");
  file->addSeparator();
  menu_.exit = NamedAction(file->addAction(QStringLiteral("Exit")), "exitAction");
  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("helpMenu"));
  menu_.homepage = NamedAction(help->addAction(QStringLiteral("Homepage")), "homepageAction");
  menu_.checkForUpdates =
      NamedAction(help->addAction(QStringLiteral("Check for Updates")), "checkForUpdatesAction");
  menu_.about = NamedAction(help->addAction(QStringLiteral("About")), "aboutAction");
  // Alt with a menu's letter opens it rather than typing the letter into the focused field.
  AssignAccessKeys(menuBar()->actions());
  AssignAccessKeys(file->actions());
  AssignAccessKeys(help->actions());
}

void MainWindow::ConnectHandlers() {
  options_ = MakeOptionTable(*settingsPage_, *filtersPage_);
  for (const StoredOption& option : options_) ConnectOption(option, this, guard_);
  guard_.Connect(pages_, &QTabWidget::currentChanged, this,
                 [this] { PageShown(pages_->currentIndex()); });
  guard_.Connect(menu_.exit, &QAction::triggered, this, [this] { close(); });
  guard_.Connect(menu_.checkForUpdates, &QAction::triggered, updateNotifier_,
                 &UpdateNotifier::CheckNow);
  guard_.Connect(menu_.homepage, &QAction::triggered, this, &MainWindow::OpenHomepage);
  guard_.Connect(menu_.openChangelog, &QAction::triggered, this, &MainWindow::OpenChangelog);
  guard_.Connect(menu_.openEula, &QAction::triggered, this, &MainWindow::OpenEula);
  guard_.Connect(menu_.about, &QAction::triggered, this, &MainWindow::ShowAbout);
  guard_.Connect(headerBand_->twitterLink(), &LinkLabel::activated, this, &MainWindow::OpenTwitter);
  guard_.Connect(headerBand_->facebookLink(), &LinkLabel::activated, this,
                 &MainWindow::OpenFacebook);
  guard_.Connect(headerBand_->homepageLink(), &LinkLabel::activated, this,
                 &MainWindow::OpenHomepage);
}

void MainWindow::StartUp() {
  guard_.BeginStartUp();
  // A handler fired by setting a control records its error instead of showing it; the step that
  // set the control then raises it.
  auto step = [this](const std::function<void()>& body) {
    body();
    guard_.RethrowStartUpError();
  };
  try {
    // Key preview: every key typed in the window reaches eventFilter first. Drops are seen by
    // the same application-wide filter.
    step([&] { qApp->installEventFilter(this); });
    step([&] { setAcceptDrops(true); });
    step([&] { state_.exclude.Replace(ExcludeSnapshot::Build({})); });
    for (const StoredOption& option : options_) step([&] { LoadOption(option); });
    step([&] {
      pages_->setCurrentIndex(static_cast<int>(Page::ScanFile));
      filtersPage_->ShowExcludePage();
    });
    step([&] {
      ThrowIfFailed(LoadTldLists(dataDir_.isEmpty() ? DataDir() : dataDir_.toStdString(),
                                 state_.tlds, state_.pump));
    });
    step([&] { filtersPage_->LoadExcludeList(); });
    step([&] { ApplyCommandLine(); });
    step([&] { RestoreWindowPlacement(this, kPlacementPrefix); });
    step([&] { updateNotifier_->StartTimer(); });
  } catch (const std::exception& error) {
    guard_.EndStartUp();
    ShowErrorBox(QString::fromStdString(error.what()));
  }
  guard_.EndStartUp();
}

void MainWindow::ApplyCommandLine() {
  if (arguments_.size() < 2) return;
  QString argument = arguments_.at(1);
  // A launcher may hand the path over still in its quotes.
  if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"')) &&
      argument.endsWith(QLatin1Char('"'))) {
    argument = argument.mid(1, argument.size() - 2);
  }
  const QFileInfo info(argument);
  if (!info.exists()) return;
  const Page page = info.isDir() ? Page::ScanFolders : Page::ScanFile;
  pages_->setCurrentIndex(static_cast<int>(page));
  scanPage(page).pathEdit()->setText(argument);
}

void MainWindow::PageShown(int index) {
  if (IsScanPage(index)) scanPage(static_cast<Page>(index)).Shown();
}

void MainWindow::OpenHomepage() {
  OpenWebPage(Maker().webSite);
}

void MainWindow::OpenTwitter() {
  OpenWebPage(Maker().twitter);
}

void MainWindow::OpenFacebook() {
  OpenWebPage(Maker().facebook);
}

void MainWindow::OpenChangelog() {
  OpenDocument(dataDir_, QStringLiteral("Changelog.txt"));
}

void MainWindow::OpenEula() {
  OpenDocument(dataDir_, QStringLiteral("Eula.txt"));
}

void MainWindow::ShowAbout() {
  AboutDialog* about = AboutDialog::Current();
  if (!about || about->isVisible()) return;
  CenterOverOwner(about, this);
  // Modal for the user as ever, but shown without a loop of its own: a screen reader that
  // chose the menu item gets its answer at once instead of waiting until the window closes.
  about->setWindowModality(Qt::ApplicationModal);
  about->show();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    // Placed here rather than at start-up: the restored size is final only now, and the window
    // is not yet on the screen, so it appears in its place at once.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) CenterOnScreen(this);
    // The focus starts on the pages, not on the first Tab stop, a header picture, where Enter or
    // Space would open a web page.
    if (!focusWidget()) pages_->setFocus(Qt::ActiveWindowFocusReason);
    // The page active when the window first appears shows its pane as a switch to it would.
    PageShown(pages_->currentIndex());
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing is never refused, not even during a scan: every running scan ends at its next
  // check. The flag is set again once the size is stored, as it is whatever that does.
  state_.closing = true;
  guard_.Run([&] {
    SaveWindowPlacement(this, kPlacementPrefix);
    state_.closing = true;
  });
  event->accept();
}

bool MainWindow::IsOwnWidget(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && widget->window() == this;
}

bool MainWindow::HandleDrop(QEvent* event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (!drag->mimeData()->hasUrls()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  if (!drop->mimeData()->hasUrls()) return false;
  const int index = pages_->currentIndex();
  if (IsScanPage(index)) {
    ScanPage& page = scanPage(static_cast<Page>(index));
    // Each item that applies overwrites the field: the last one stays.
    for (const QUrl& url : drop->mimeData()->urls()) {
      if (url.isLocalFile()) page.TakeDroppedPath(url.toLocalFile());
    }
  }
  drop->acceptProposedAction();
  return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // In the menu bar, entered from the keyboard, Esc only leaves it.
      if (IsOwnWidget(watched) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
          !menuBar()->activeAction()) {
        guard_.Run([&] { close(); });
        return true;
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (IsOwnWidget(watched)) {
        bool handled = false;
        guard_.Run([&] { handled = HandleDrop(event); });
        return handled;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tessarine
