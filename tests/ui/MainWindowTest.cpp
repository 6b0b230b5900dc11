// The main window's start-up, options, command line, drops, filter box and closing, on real
// widgets with a private config folder per test.
#include <sys/stat.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <array>
#include <cstdlib>
#include <memory>

#include "engine/Exclude.h"
#include "tests/support/WindowTest.h"
#include "ui/AboutDialog.h"
#include "ui/FileScanPage.h"
#include "ui/FiltersPage.h"
#include "ui/FolderScanPage.h"
#include "ui/LenientSpinBox.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/SettingsPage.h"
#include "ui/TextScanPage.h"
#include "ui/UpdateAvailableDialog.h"
#include "ui/UpdateNotifier.h"
#include "ui/UrlScanPage.h"

using tessarine::FiltersPage;
using tessarine::MainWindow;
using tessarine::testing::FileDialogAnswerer;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::PrivateConfig;
using tessarine::testing::ReadAll;
using tessarine::testing::WriteAll;

namespace {

// Drops the paths on a widget of the window as the desktop would: enter, then drop.
bool Drop(QWidget* target, const QStringList& paths) {
  // The events keep only a pointer to the mime data, so it must outlive both of them. sendEvent
  // delivers before it returns, which makes a local object enough here; posted events would
  // outlive it.
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime.setUrls(urls);
  // The enter must come first, since Qt hands a drop to the widget that took the enter before it.
  // That may be a parent of target, which is how a drop aimed at a child can reach the window.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // A drop event starts out ignored, so true here means that some handler accepted each of the
  // two. It says nothing about whether the paths were of use; callers check the fields for that.
  return enter.isAccepted() && drop.isAccepted();
}

// The caption that a window manager shows for a window titled title. The platform appends " — "
// and the application's display name to a title that does not end with it, once a display name
// has been set; a display name never set follows the application name, which tells the two
// apart.
QString ShownCaption(const QString& title) {
  const QString name = QGuiApplication::applicationName();
  // The application name is changed for a moment to see whether the display name moves with it. If
  // it does, no display name was set and the platform adds no suffix.
  const QString probe = name + QStringLiteral("-probe");
  QGuiApplication::setApplicationName(probe);
  const bool displayNameSet = QGuiApplication::applicationDisplayName() != probe;
  // The real name goes back before the display name is read below, or an unset display name would
  // come out as the probe text.
  QGuiApplication::setApplicationName(name);
  const QString display = QGuiApplication::applicationDisplayName();
  // With the display name "X" set, "About" becomes "About — X", while "My X" stays as it is. With
  // none set, "About" stays "About". An empty title falls back to a name in either case.
  if (!displayNameSet || title.endsWith(display)) return title.isEmpty() ? name : title;
  return title.isEmpty() ? display : title + QStringLiteral(" \u2014 ") + display;
}

// Whether the line edit shows its whole text: with the cursor at the end, the first character
// still sits at the left edge, so nothing has scrolled out of sight.
bool ShowsWholeText(QLineEdit* edit) {
  // Moving the cursor to the end makes the edit scroll if the text is too wide, which is what the
  // checks below detect. The cursor stays there afterwards.
  edit->setCursorPosition(edit->text().size());
  const QRect end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  if (end.right() > edit->width() || end.left() < 0) return false;
  // The probe point lies 3 pixels inside the contents, at mid height. Unscrolled text gives
  // position 0 there; if the first digit of "88888" has scrolled out, the position is 1 or more.
  const QPoint leftEdge(edit->contentsRect().left() + 3, edit->height() / 2);
  return edit->cursorPositionAt(leftEdge) == 0;
}

}  // namespace

// Each test builds a real window through MakeWindow and reads the result from its widgets, its
// scan state, or the stored options and files. Qt Test runs init and cleanup around each test
// function and each data row, so options do not leak from one to the next. The _data functions run
// outside that pair: config_ is null there, and only files_ may be used.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Holds the options of the current test only. Windows are locals of the test functions, so they
  // are gone before cleanup releases this.
  std::unique_ptr<PrivateConfig> config_;
  // One folder for the whole run, not one per test. Whatever a test leaves in it is still there
  // for the tests that follow.
  QTemporaryDir files_;
  QString dataDir_;

  // Start-up runs inside the constructor, so stored options, list files and a ModalAnswerer for an
  // expected message box must be in place before this call. The first argument stands for the
  // program name, as in argv; extra holds what a user would add after it.
  std::unique_ptr<MainWindow> MakeWindow(const QStringList& extra = {}) {
    return std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")} + extra, nullptr,
                                        dataDir_);
  }
  // Creates the file and returns its full path. The name may contain subfolders, such as
  // "drops/a.txt", and callers count on WriteAll to make them.
  QString FilePath(const QString& name, const QByteArray& content = "x") {
    const QString path = files_.filePath(name);
    WriteAll(path, content);
    return path;
  }

 private slots:
  void init() {
    config_ = std::make_unique<PrivateConfig>();
    // The trailing slash matters, because file names are appended to this string directly, as with
    // GTLD.db below. The path is the same for every test.
    dataDir_ = files_.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(dataDir_);
  }
  void cleanup() { config_.reset(); }

  void firstRunTakesDefaultsAndWritesNothing() {
    auto form = MakeWindow();
    // The boxes that start ticked are checked in one loop, with the object name as the failure
    // message, since the line number alone would not tell which box was wrong.
    for (QCheckBox* box :
         {form->settingsPage().recursiveBox(), form->settingsPage().notifyNewVersionsBox(),
          form->settingsPage().finishMessageBox(), form->settingsPage().skipBigFilesBox(),
          form->settingsPage().skipSystemBox(), form->settingsPage().skipHiddenBox()}) {
      QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
    }
    QVERIFY(!form->settingsPage().sendToBox()->isChecked());
    QVERIFY(!form->filtersPage().excludeEmailsBox()->isChecked());
    QVERIFY(!form->settingsPage().readDocumentsBox()->isChecked());
    QVERIFY(!form->scanState().exclude.enabled());
    QCOMPARE(form->settingsPage().sizeLimitSpin()->text(), QStringLiteral("50"));
    QCOMPARE(form->pages()->currentIndex(), 0);
    QCOMPARE(form->folderScanPage().maskEdit()->text(), QStringLiteral("*.*"));
    // The timer runs because the box for new versions is ticked by default; start-up that ends in
    // an error leaves it stopped, as later tests show.
    QVERIFY(form->updateNotifier().updateCheckTimer()->isActive());
    // Start-up may show defaults but must not store them: neither the settings file nor the filter
    // file may come into being just by opening the window.
    QVERIFY(!QFile::exists(tessarine::SettingsFilePath()));
    QVERIFY(!QFile::exists(FiltersPage::ExcludeFilePath()));
  }

  // Columns: the value name, what is stored before start-up, the object name of the control, what
  // the control then shows ("1" or "0" for a box, the text for the size), and what is stored once
  // the window is up.
  void storedOptionsAreLoaded_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("afterStart");
    // Any non-zero number ticks the box, and the stored 7 is left alone rather than rewritten as
    // 1.
    QTest::newRow("non-zero reads as true")
        << "RecursiveScanFolders" << QVariant(7) << "recursiveBox"
        << "1" << QVariant(7);
    QTest::newRow("unticked box is written back")
        << "SkipHiddenFiles" << QVariant(0) << "skipHiddenBox"
        << "0" << QVariant(0);
    // Each of the other boxes that start ticked, under its own value name.
    QTest::newRow("no automatic update check")
        << "NotifyMeOnNewVersions" << QVariant(0) << "notifyNewVersionsBox"
        << "0" << QVariant(0);
    QTest::newRow("no finish message")
        << "AlwaysShowMessageOnceScanFinished" << QVariant(0) << "finishMessageBox"
        << "0" << QVariant(0);
    QTest::newRow("big files scanned") << "SkipFilesBiggerThan" << QVariant(0) << "skipBigFilesBox"
                                       << "0" << QVariant(0);
    QTest::newRow("system files scanned") << "SkipSystemFiles" << QVariant(0) << "skipSystemBox"
                                          << "0" << QVariant(0);
    QTest::newRow("send-to on") << "SendTo" << QVariant(1) << "sendToBox"
                                << "1" << QVariant(1);
    QTest::newRow("filter on") << "ExcludeEmails" << QVariant(1) << "excludeEmailsBox"
                               << "1" << QVariant(1);
    QTest::newRow("documents read") << "ReadDocuments" << QVariant(1) << "readDocumentsBox"
                                    << "1" << QVariant(1);
    QTest::newRow("pictures read") << "ReadPictures" << QVariant(1) << "readPicturesBox"
                                   << "1" << QVariant(1);
    // A size outside 1 to 100000 is pulled to the nearer bound, and the corrected number is stored
    // as well: 0 becomes 1 here, and 250000 becomes 100000 in the next row.
    QTest::newRow("size below range") << "MBsValue" << QVariant(0) << "sizeLimitSpin"
                                      << "1" << QVariant(1);
    QTest::newRow("size above range") << "MBsValue" << QVariant(250000) << "sizeLimitSpin"
                                      << "100000" << QVariant(100000);
    QTest::newRow("size in range") << "MBsValue" << QVariant(75) << "sizeLimitSpin"
                                   << "75" << QVariant(75);
  }
  void storedOptionsAreLoaded() {
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QVariant, afterStart);
    config_->Store(name, stored);
    auto form = MakeWindow();
    // The size rows name a control that is not a check box, so the search yields null and the
    // other branch reads the spin box. A misspelt box name ends there too and fails, because the
    // size text is then "50", not "1" or "0".
    if (auto* box = form->findChild<QCheckBox*>(control)) {
      QCOMPARE(box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), shown);
    } else {
      QCOMPARE(form->settingsPage().sizeLimitSpin()->text(), shown);
    }
    // Compared as integers, so the type in which the store hands the value back does not matter.
    QCOMPARE(config_->Stored(name).toInt(), afterStart.toInt());
    // A ticked box is not enough for the filter: the flag that the scans read must have been set
    // during start-up too.
    if (name == QLatin1String("ExcludeEmails")) QVERIFY(form->scanState().exclude.enabled());
  }

  void readDocumentsIsWrittenTheMomentItChanges() {
    auto form = MakeWindow();
    QCOMPARE(form->settingsPage().readDocumentsBox()->text(),
             QStringLiteral("Look inside documents, mail and archives"));
    // An invalid variant means that no such value is stored, so the 1 read after the click can
    // only come from the click.
    QVERIFY(!config_->Stored(QStringLiteral("ReadDocuments")).isValid());
    form->settingsPage().readDocumentsBox()->click();
    QCOMPARE(config_->Stored(QStringLiteral("ReadDocuments")).toInt(), 1);
    // The first window is destroyed before the second is made, so the ticked box in the second one
    // has to come from the stored value.
    form.reset();
    auto again = MakeWindow();
    QVERIFY(again->settingsPage().readDocumentsBox()->isChecked());
    // Switching off must store a 0 rather than leave the earlier 1 in place.
    again->settingsPage().readDocumentsBox()->click();
    QCOMPARE(config_->Stored(QStringLiteral("ReadDocuments")).toInt(), 0);
  }

  void readPicturesIsWrittenTheMomentItChangesAndFollowsTheDocumentsOption() {
    auto form = MakeWindow();
    QCheckBox* pictures = form->settingsPage().readPicturesBox();
    QCOMPARE(pictures->text(), QStringLiteral("Read text in pictures (OCR)"));
    QVERIFY(!pictures->isChecked());
    // The pictures option depends on the documents option: while that one is off, the box is
    // greyed out and cannot be clicked.
    QVERIFY(!pictures->isEnabled());
    form->settingsPage().readDocumentsBox()->click();
    QVERIFY(pictures->isEnabled());
    // Enabling the box is not a change of its value, so nothing is stored for it until it is
    // clicked itself.
    QVERIFY(!config_->Stored(QStringLiteral("ReadPictures")).isValid());
    pictures->click();
    QCOMPARE(config_->Stored(QStringLiteral("ReadPictures")).toInt(), 1);
    form.reset();
    auto again = MakeWindow();
    QVERIFY(again->settingsPage().readPicturesBox()->isChecked());
    QVERIFY(again->settingsPage().readPicturesBox()->isEnabled());
    again->settingsPage().readDocumentsBox()->click();
    QVERIFY(!again->settingsPage().readPicturesBox()->isEnabled());
    // Switching documents off greys the pictures box but keeps its stored 1, so the user's choice
    // is not lost.
    QCOMPARE(config_->Stored(QStringLiteral("ReadPictures")).toInt(), 1);
  }

  void valueOfWrongTypeEndsStartUpInTheErrorBox() {
    // The text cannot be read as a number, which makes loading this option fail.
    config_->Store(QStringLiteral("SkipSystemFiles"), QStringLiteral("yes please"));
    // A valid size of 7 serves as a marker: had loading gone on past the bad value, the size box
    // would show 7 and not its default of 50.
    config_->Store(QStringLiteral("MBsValue"), 7);
    const QString file = FilePath(QStringLiteral("given.txt"));
    // Must exist before the window, since the error box opens while the window is being
    // constructed and would otherwise wait for a user.
    ModalAnswerer answer;
    auto form = MakeWindow({file});
    QVERIFY(answer.answered());
    QVERIFY2(answer.text().contains(QStringLiteral("SkipSystemFiles")), qPrintable(answer.text()));
    QCOMPARE(answer.title(), QStringLiteral("Tessarine"));
    QCOMPARE(answer.icon(), QMessageBox::Critical);
    // The steps after the failing one did not run.
    QCOMPARE(form->settingsPage().sizeLimitSpin()->text(), QStringLiteral("50"));
    // The file given on the command line exists, so an empty field shows that the command line was
    // not handled after the failure.
    QVERIFY(form->fileScanPage().pathEdit()->text().isEmpty());
    QVERIFY(!form->updateNotifier().updateCheckTimer()->isActive());
    // The window still works: an option change is written.
    form->settingsPage().recursiveBox()->setChecked(false);
    QCOMPARE(config_->Stored(QStringLiteral("RecursiveScanFolders")).toInt(), 0);
  }

  void unreadableListFileEndsStartUpInTheErrorBox() {
    // A FIFO exists but is never read, so it stands for a list file that cannot be read.
    const QString list = dataDir_ + QStringLiteral("GTLD.db");
    // Mode 0600 gives the owner read and write access, so plain permissions are not what makes the
    // list unreadable. The call returns 0 on success.
    QCOMPARE(::mkfifo(list.toLocal8Bit().constData(), 0600), 0);
    // The filter file has an entry so that an empty filter box below proves that its loading step
    // was not reached.
    WriteAll(FiltersPage::ExcludeFilePath(), "entry");
    ModalAnswerer answer;
    auto form = MakeWindow({FilePath(QStringLiteral("given.txt"))});
    QVERIFY(answer.answered());
    QVERIFY2(answer.text().contains(QStringLiteral("GTLD.db")), qPrintable(answer.text()));
    QVERIFY(form->filtersPage().excludeList()->toPlainText().isEmpty());
    QVERIFY(form->fileScanPage().pathEdit()->text().isEmpty());
    QVERIFY(!form->updateNotifier().updateCheckTimer()->isActive());
    // The data folder has the same path in every test, so a FIFO left behind would send the
    // start-up of later windows into the error box.
    QFile::remove(list);
  }

  // An invalid variant means that the value is not stored at all, and -1 means that no exact size
  // is expected.
  void windowPlacementIsRestored_data() {
    QTest::addColumn<QVariant>("maximized");
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<bool>("expectMaximized");
    QTest::addColumn<int>("expectWidth");
    QTest::addColumn<int>("expectHeight");
    // A maximised window takes its size from the screen, so the stored width of 500 must not show;
    // only the maximised state is checked.
    QTest::newRow("maximized ignores the width")
        << QVariant(1) << QVariant(500) << QVariant() << true << -1 << -1;
    QTest::newRow("stored size") << QVariant(0) << QVariant(1000) << QVariant(700) << false << 1000
                                 << 700;
    QTest::newRow("no values keeps the layout size")
        << QVariant() << QVariant() << QVariant() << false << -1 << -1;
  }
  void windowPlacementIsRestored() {
    QFETCH(QVariant, maximized);
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(bool, expectMaximized);
    QFETCH(int, expectWidth);
    QFETCH(int, expectHeight);
    if (maximized.isValid()) config_->Store(QStringLiteral("Form1_Max"), maximized);
    if (width.isValid()) config_->Store(QStringLiteral("Form1_X"), width);
    if (height.isValid()) config_->Store(QStringLiteral("Form1_Y"), height);
    auto form = MakeWindow();
    QCOMPARE(form->isMaximized(), expectMaximized);
    // Stored sizes describe the whole frame including its borders, so they are compared with the
    // frame. The default of 833 is the width of the window's inside and is compared with width().
    if (expectWidth > 0) {
      QCOMPARE(form->frameGeometry().width(), expectWidth);
      QCOMPARE(form->frameGeometry().height(), expectHeight);
    } else if (!expectMaximized) {
      QCOMPARE(form->width(), 833);
    }
  }

  void closingStoresTheSizeAndSetsTheClosingFlag() {
    auto form = MakeWindow();
    form->show();
    form->resize(1000, 700);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(form->close());
    QVERIFY(form->scanState().closing);
    // Compared with the frame as it really is, not with 1000 and 700: resize sets the inside, and
    // a window manager may add borders or choose another size.
    QCOMPARE(config_->Stored(QStringLiteral("Form1_X")).toInt(), form->frameGeometry().width());
    QCOMPARE(config_->Stored(QStringLiteral("Form1_Y")).toInt(), form->frameGeometry().height());
    // A window that is not maximised stores an explicit 0, which start-up reads as the normal
    // state.
    QCOMPARE(config_->Stored(QStringLiteral("Form1_Max")).toInt(), 0);
  }

  // The controls are a multi-line text box, a line edit and the filter list. Such widgets handle
  // keys themselves, so Escape has to get past each of them to the window.
  void escapeInAnyControlClosesTheWindow_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("text input") << "textInput";
    QTest::newRow("path field") << "filePathEdit";
    QTest::newRow("filter box") << "excludeList";
  }
  void escapeInAnyControlClosesTheWindow() {
    QFETCH(QString, control);
    auto form = MakeWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QWidget* widget = form->findChild<QWidget*>(control);
    QVERIFY(widget);
    // The key goes straight to the named widget; its page is not made current first.
    QTest::keyClick(widget, Qt::Key_Escape);
    // The check runs the event loop while it waits, so it holds whether the window closes at once
    // or through a queued call.
    QTRY_VERIFY(!form->isVisible());
    // A stored width shows that the window went through its normal closing steps and was not
    // merely hidden.
    QVERIFY(config_->Stored(QStringLiteral("Form1_X")).isValid());
  }

  void exitMenuCloses() {
    auto form = MakeWindow();
    form->show();
    form->menu().exit->trigger();
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(form->scanState().closing);
  }

  // Columns: the argument, the page that must be open afterwards, and the expected texts of the
  // file field and of the folder field.
  void commandLineFillsTheRightField_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    const QString file = files_.filePath(QStringLiteral("with blanks/a file.txt"));
    const QString folder = files_.filePath(QStringLiteral("with blanks"));
    // Writing the file also creates the folder that the "folder" row needs. Doing it here works
    // because files_ exists as long as the test object does.
    WriteAll(file, "x");
    QTest::newRow("file") << file << 0 << file << QString();
    QTest::newRow("folder") << folder << 1 << QString() << folder;
    // Quotes that reach the program as part of the argument are stripped before the path is looked
    // up; the field shows the path without them.
    QTest::newRow("quoted path with blanks")
        << (QLatin1Char('"') + file + QLatin1Char('"')) << 0 << file << QString();
    // A path that does not exist is dropped without a trace: both fields stay empty and the first
    // page stays open.
    QTest::newRow("missing path") << files_.filePath(QStringLiteral("nothing.txt")) << 0
                                  << QString() << QString();
  }
  void commandLineFillsTheRightField() {
    QFETCH(QString, argument);
    QFETCH(int, page);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    // Only the first argument after the program name counts. The second one is there in every row
    // to show that it disturbs nothing.
    auto form = MakeWindow({argument, QStringLiteral("ignored-second-argument")});
    QCOMPARE(form->pages()->currentIndex(), page);
    QCOMPARE(form->fileScanPage().pathEdit()->text(), edit1);
    QCOMPARE(form->folderScanPage().pathEdit()->text(), edit2);
  }

  void dropsFillThePathOfTheActivePage() {
    const QString a = FilePath(QStringLiteral("drops/a.txt"));
    const QString b = FilePath(QStringLiteral("drops/b.txt"));
    const QString c = FilePath(QStringLiteral("drops/c.txt"));
    const QString folder = files_.filePath(QStringLiteral("drops"));
    const QString missing = files_.filePath(QStringLiteral("drops/missing.txt"));
    // Longer than the 254 characters that a drop was once cut to: it must arrive whole.
    const QString deep = QStringLiteral("drops/") + QString(100, QLatin1Char('d')) +
                         QLatin1Char('/') + QString(100, QLatin1Char('e'));
    const QString longFile = FilePath(deep + QLatin1Char('/') + QString(80, QLatin1Char('f')));
    const QString longFolder = files_.filePath(deep);
    // Guards the test data: the part below the temporary folder alone has 6 + 100 + 1 + 100 + 1 +
    // 80 = 288 characters. The length is spread over several names because file systems limit a
    // single name, often to 255 bytes.
    QVERIFY(longFile.size() > 254);
    auto form = MakeWindow();
    form->show();

    // One drop: the tab index it lands on, the dropped paths, and the texts then expected in the
    // path fields of the file, folder and URL pages. An empty string means that the field must
    // stay empty.
    struct Case {
      int page;
      QStringList items;
      QString edit1, edit2, edit4;
    };
    // The file and URL pages take files only, and the folder page takes either kind. In the second
    // row a is taken, then the missing file and the folder are passed over, so a stays. A folder
    // derived from a file ends in a slash, while a folder dropped as such keeps its own spelling.
    const Case cases[] = {
        {0, {a, b, c}, c, {}, {}},                    // several items: the last one stays
        {0, {a, missing, folder}, a, {}, {}},         // items that do not apply are ignored
        {1, {b}, {}, folder + QLatin1Char('/'), {}},  // a file gives its folder
        {1, {folder}, {}, folder, {}},
        {0, {longFile}, longFile, {}, {}},
        {1, {longFile}, {}, longFolder + QLatin1Char('/'), {}},
        {3, {longFile}, {}, {}, longFile},
        {3, {c}, {}, {}, c},
        {3, {folder}, {}, {}, {}},  // a folder where it does not belong
        {2, {a}, {}, {}, {}},
        {4, {a, folder}, {}, {}, {}},
        {5, {a, folder}, {}, {}, {}},
    };
    for (const Case& item : cases) {
      // The window is shared by all cases, so the fields are emptied first; otherwise a path left
      // from an earlier case could pass for the result of this one.
      form->fileScanPage().pathEdit()->clear();
      form->folderScanPage().pathEdit()->clear();
      form->urlScanPage().pathEdit()->clear();
      form->pages()->setCurrentIndex(item.page);
      QWidget* target = form->pages()->currentWidget();
      // Acceptance is required even where nothing applies, such as a folder on page 3. The fields
      // below tell whether the drop had an effect.
      QVERIFY2(Drop(target, item.items), "every drop is taken and released");
      const QString where = QStringLiteral("page %1").arg(item.page);
      QVERIFY2(form->fileScanPage().pathEdit()->text() == item.edit1, qPrintable(where));
      QVERIFY2(form->folderScanPage().pathEdit()->text() == item.edit2, qPrintable(where));
      QVERIFY2(form->urlScanPage().pathEdit()->text() == item.edit4, qPrintable(where));
    }
    // A drop on a text box goes to the window, not into the box.
    form->pages()->setCurrentIndex(2);
    // A plain text edit would by itself take a dropped file as text, so the empty box shows that
    // the window's handling came first.
    QVERIFY(Drop(form->textScanPage().textInput(), {a}));
    QVERIFY(form->textScanPage().textInput()->toPlainText().isEmpty());
  }

  void filterFileIsNormalisedAtStartUp() {
    // The input mixes each case: an empty line, a line of blanks, unsorted entries, a duplicate in
    // other letter case and trailing blanks.
    WriteAll(FiltersPage::ExcludeFilePath(), "\r\n  \r\nzeta\r\nAlpha\r\nalpha\r\nbeta  \r\n");
    auto form = MakeWindow();
    // Blank lines go, the rest is sorted, and "alpha" gives way to the earlier "Alpha". The blanks
    // after "beta" are kept, as they belong to the entry.
    QCOMPARE(form->filtersPage().excludeList()->toPlainText(),
             QStringLiteral("Alpha\nbeta  \nzeta"));
    // The cleaned list is written back to the file with CRLF line ends and none after the last
    // line, while the box itself uses plain line feeds.
    QCOMPARE(ReadAll(FiltersPage::ExcludeFilePath()), QByteArray("Alpha\r\nbeta  \r\nzeta"));
    const std::vector<std::string> expected{"Alpha", "beta  ", "zeta"};
    // The engine holds the same three entries as the box and the file, so what the user sees is
    // what the scans filter by.
    QVERIFY(form->scanState().exclude.Current()->entries() == expected);
  }

  void filterBoxWritesTheFileOnlyWhenItChanges() {
    auto form = MakeWindow();
    QVERIFY(!QFile::exists(FiltersPage::ExcludeFilePath()));
    form->filtersPage().excludeList()->setPlainText(QStringLiteral("b*\nA*"));
    // An edit is written as it stands, in the user's order. Sorting the box while somebody types
    // in it would move the text under the cursor.
    QCOMPARE(ReadAll(FiltersPage::ExcludeFilePath()), QByteArray("b*\r\nA*"));
    // The engine's copy is sorted all the same, so its order can differ from the file's until the
    // next start-up normalises the file.
    const std::vector<std::string> expected{"A*", "b*"};
    QVERIFY(form->scanState().exclude.Current()->entries() == expected);
  }

  void addAppendsNewEntriesOnly() {
    auto form = MakeWindow();
    form->filtersPage().excludeEntryEdit()->setText(QStringLiteral("Spam"));
    QTest::mouseClick(form->filtersPage().addExcludeButton(), Qt::LeftButton);
    // Added to an empty list, the entry gets a line break after it, so the next one can follow
    // directly.
    QCOMPARE(form->filtersPage().excludeList()->toPlainText(), QStringLiteral("Spam\n"));
    form->filtersPage().excludeEntryEdit()->setText(QStringLiteral("*@example.com"));
    QTest::mouseClick(form->filtersPage().addExcludeButton(), Qt::LeftButton);
    QCOMPARE(form->filtersPage().excludeList()->toPlainText(),
             QStringLiteral("Spam\n*@example.com\n"));
    // The same entry in other letter case changes nothing.
    form->filtersPage().excludeEntryEdit()->setText(QStringLiteral("SPAM"));
    QTest::mouseClick(form->filtersPage().addExcludeButton(), Qt::LeftButton);
    QCOMPARE(form->filtersPage().excludeList()->toPlainText(),
             QStringLiteral("Spam\n*@example.com\n"));
    // A refused entry stays in the field, where it can be corrected.
    QCOMPARE(form->filtersPage().excludeEntryEdit()->text(), QStringLiteral("SPAM"));
    // After a last line with text, the entry starts a new line.
    form->filtersPage().excludeList()->setPlainText(QStringLiteral("one"));
    form->filtersPage().excludeEntryEdit()->setText(QStringLiteral("two"));
    QTest::mouseClick(form->filtersPage().addExcludeButton(), Qt::LeftButton);
    // The list was "one" with no line break, so a break goes in front of "two" and none after it.
    // The form of the result therefore depends on how the list ended before.
    QCOMPARE(form->filtersPage().excludeList()->toPlainText(), QStringLiteral("one\ntwo"));
    // An empty entry adds an empty line and leaves the list as it was.
    form->filtersPage().excludeEntryEdit()->clear();
    QTest::mouseClick(form->filtersPage().addExcludeButton(), Qt::LeftButton);
    QCOMPARE(form->filtersPage().excludeList()->toPlainText(), QStringLiteral("one\ntwo\n"));
    QCOMPARE(ReadAll(FiltersPage::ExcludeFilePath()), QByteArray("one\r\ntwo\r\n"));
    // The empty last line is in the box and in the file, but the engine does not count it as an
    // entry, so two remain.
    QCOMPARE(form->scanState().exclude.Current()->entries().size(), size_t(2));
  }

  void filterSwitchSetsTheEngineAndIsStored() {
    auto form = MakeWindow();
    QTest::mouseClick(form->filtersPage().excludeEmailsBox(), Qt::LeftButton);
    QVERIFY(form->scanState().exclude.enabled());
    // The option is stored on each click, not when the window closes; the second click below must
    // store 0 over this 1.
    QCOMPARE(config_->Stored(QStringLiteral("ExcludeEmails")).toInt(), 1);
    QTest::mouseClick(form->filtersPage().excludeEmailsBox(), Qt::LeftButton);
    QVERIFY(!form->scanState().exclude.enabled());
    QCOMPARE(config_->Stored(QStringLiteral("ExcludeEmails")).toInt(), 0);
  }

  // The file, text and URL scans share one Stop, which ends the folder scan too; the folder's
  // own Stop ends only the folder scan; closing ends every scan.
  void scanContextsWatchTheirFlags_data() {
    // Columns: the flag to raise, whether a scan started from a page must then end, and whether a
    // folder scan must end.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("pageScanEnds");
    QTest::addColumn<bool>("folderScanEnds");
    QTest::newRow("Stop of a page") << "stop" << true << true;
    QTest::newRow("Stop of Scan Folders") << "folderStop" << false << true;
    QTest::newRow("closing") << "closing" << true << true;
  }
  void scanContextsWatchTheirFlags() {
    QFETCH(QString, flag);
    QFETCH(bool, pageScanEnds);
    QFETCH(bool, folderScanEnds);
    // The lists must be written before the window is made, because it loads them during start-up;
    // the last check needs them to be non-empty.
    QVERIFY(tessarine::testing::WriteTestTldLists(dataDir_));
    auto form = MakeWindow();
    tessarine::ScanState& state = form->scanState();
    // Both contexts are taken before the flag is raised. They pass only if they look at the live
    // flags; a copy of the values would still say false afterwards.
    const tessarine::ExtractContext page = state.PageScan();
    const tessarine::ExtractContext folder = state.FolderScan();
    QVERIFY(!page.stop.Requested());
    QVERIFY(!folder.stop.Requested());
    // A reference, so the store below reaches the state's own atomic flag.
    std::atomic<bool>& set = flag == QLatin1String("stop")         ? state.stop
                             : flag == QLatin1String("folderStop") ? state.folderStop
                                                                   : state.closing;
    set = true;
    QCOMPARE(page.stop.Requested(), pageScanEnds);
    QCOMPARE(folder.stop.Requested(), folderScanEnds);
    // Both read the filter that the window switches, and the lists it loaded.
    QVERIFY(page.exclude == &state.exclude);
    QVERIFY(folder.exclude == &state.exclude);
    QVERIFY(page.tlds == state.tlds);
    QVERIFY(!state.tlds->empty());
  }

  void sizeLimitTypingAndClamping() {
    auto form = MakeWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The settings page must be the current one, since a widget on a hidden page cannot take the
    // focus that this test moves around.
    form->pages()->setCurrentIndex(4);
    tessarine::LenientSpinBox* spin = form->settingsPage().sizeLimitSpin();
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    // An emptied box counts as 1, and that is stored at once, while the focus is still in the box.
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 1);
    QTest::keyClicks(spin, QStringLiteral("0"));
    // While the user types, the raw number is stored even when it is out of range, so that a
    // half-typed value is not corrected under the cursor.
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 0);
    // Leaving the box is what applies the bounds: the 0 becomes 1, both in the text and in the
    // store. The focus change may take a moment, hence the waiting comparison.
    form->settingsPage().skipBigFilesBox()->setFocus();
    QTRY_COMPARE(spin->text(), QStringLiteral("1"));
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 1);
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("123456"));
    // The upper bound works the same way: 123456 is stored as typed and becomes 100000 only once
    // the focus moves on.
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 123456);
    form->settingsPage().skipBigFilesBox()->setFocus();
    QTRY_COMPARE(spin->text(), QStringLiteral("100000"));
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 100000);
    // Steps are bounded at once: one up from 100000 stays there, and two down from it gives 99998,
    // which is stored without any change of focus.
    spin->stepBy(1);
    QCOMPARE(spin->text(), QStringLiteral("100000"));
    spin->stepBy(-2);
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 99998);
    // Letters cannot be typed; an emptied box stays empty and counts as 1.
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    QTest::keyClicks(spin, QStringLiteral("ab"));
    QCOMPARE(spin->text(), QString());
    form->settingsPage().skipBigFilesBox()->setFocus();
    // Waits until the focus has left, so that the checks see the box after its correction step.
    // Unlike a typed 0, an empty text is not replaced there; only the stored value is 1.
    QTRY_VERIFY(!spin->hasFocus());
    QCOMPARE(spin->text(), QString());
    QCOMPARE(config_->Stored(QStringLiteral("MBsValue")).toInt(), 1);
  }

  void sizeBoxShowsEveryValueWhole_data() {
    QTest::addColumn<QString>("text");
    // The rows run from the shortest text to the longest one in range, six digits, which is the
    // hardest to fit.
    QTest::newRow("default") << "50";
    QTest::newRow("smallest") << "1";
    QTest::newRow("five digits") << "88888";
    QTest::newRow("largest") << "100000";
  }
  void sizeBoxShowsEveryValueWhole() {
    QFETCH(QString, text);
    auto form = MakeWindow();
    form->show();
    form->pages()->setCurrentIndex(4);
    // The width of the inner edit is settled by the layout, so it is measured only once the window
    // is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    tessarine::LenientSpinBox* spin = form->settingsPage().sizeLimitSpin();
    auto* edit = spin->findChild<QLineEdit*>();
    QVERIFY(edit);
    // The text is set in the inner line edit, so the test is about the room for it and not about
    // how the value is handled.
    edit->setText(text);
    QVERIFY2(ShowsWholeText(edit),
             qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(edit->width())));
    // A click in the middle of the box lands in its text, not on the arrows.
    QVERIFY(edit->geometry().contains(spin->rect().center()));
  }

  void sizeBoxSpeaksAndListensAsASpinBox() {
    // Stored explicitly so that the values read below do not hang on the default.
    config_->Store(QStringLiteral("MBsValue"), 50);
    auto form = MakeWindow();
    tessarine::LenientSpinBox* spin = form->settingsPage().sizeLimitSpin();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(spin);
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::SpinBox);
    // The value interface is what assistive tools use to read and set numbers. It is null for a
    // widget that offers none, so it is checked before use.
    QAccessibleValueInterface* value = box->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 50);
    QCOMPARE(value->minimumValue().toInt(), 1);
    QCOMPARE(value->maximumValue().toInt(), 100000);
    QCOMPARE(value->minimumStepSize().toInt(), 1);
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("50"));
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Size limit in MB"));

    // What the user types is what a screen reader hears.
    spin->findChild<QLineEdit*>()->setText(QStringLiteral("123"));
    QCOMPARE(value->currentValue().toInt(), 123);

    // A value set by a screen reader is taken and written as an edit would be, within bounds;
    // it may come as a floating-point number.
    struct Case {
      QVariant set;
      int shown;
    };
    // In range, 75 stays, and the floating-point 640.0 shows as "640" without a fraction. Outside
    // it, 0 becomes 1 and 250000 becomes 100000, at once and without waiting for a change of focus
    // as typing does.
    const Case cases[] = {
        {QVariant(75), 75}, {QVariant(640.0), 640}, {QVariant(0), 1}, {QVariant(250000), 100000}};
    for (const Case& item : cases) {
      value->setCurrentValue(item.set);
      const QString where = item.set.toString();
      QVERIFY2(spin->text() == QString::number(item.shown), qPrintable(where));
      QVERIFY2(value->currentValue().toInt() == item.shown, qPrintable(where));
      // The stored option has to follow too, or a value set this way would be lost at the next
      // start.
      QVERIFY2(config_->Stored(QStringLiteral("MBsValue")).toInt() == item.shown,
               qPrintable(where));
    }
  }

  void windowTitlesAreShownAsSet() {
    // Sets names for the whole application, as the program does before it opens windows.
    // ShownCaption reads them, so this has to come before the captions are checked.
    tessarine::SetApplicationTitle();
    QCOMPARE(QGuiApplication::applicationName(), QStringLiteral("Tessarine"));
    auto form = MakeWindow();
    tessarine::AboutDialog about(nullptr, dataDir_);
    tessarine::UpdateAvailableDialog update;
    QCOMPARE(ShownCaption(form->windowTitle()), QStringLiteral("Orvandel Tessarine v1.2"));
    // If a display name were set, the caption would have it appended and this comparison would
    // fail; the same goes for the other titles that do not end with it.
    QCOMPARE(ShownCaption(about.windowTitle()), QStringLiteral("About"));
    QCOMPARE(ShownCaption(update.windowTitle()), QStringLiteral("New Version Available"));
    // Has to be in place before the box is shown, since a modal box does not return until
    // something answers it.
    ModalAnswerer answer;
    tessarine::ShowInfoBox(QStringLiteral("text"));
    QVERIFY(answer.answered());
    QCOMPARE(ShownCaption(answer.title()), QStringLiteral("Tessarine"));
  }

  void windowOpensCentredOnTheScreen_data() {
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::newRow("restored size") << QVariant(640) << QVariant(480);
    // Odd sizes cannot be split into equal halves of whole pixels, which exercises the rounding
    // that the check below allows for.
    QTest::newRow("odd restored size") << QVariant(701) << QVariant(511);
    QTest::newRow("layout size") << QVariant() << QVariant();
  }
  void windowOpensCentredOnTheScreen() {
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    if (width.isValid()) config_->Store(QStringLiteral("Form1_X"), width);
    if (height.isValid()) config_->Store(QStringLiteral("Form1_Y"), height);
    auto form = MakeWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Read only after the window is exposed, because the borders that a window manager adds are
    // not known before that.
    const QRect frame = form->frameGeometry();
    // The available area leaves out panels and task bars, so its corner need not be 0,0 and the
    // centre has to be worked out from its own origin.
    const QRect desktop = form->screen()->availableGeometry();
    const auto report = [&] {
      return QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
          .arg(frame.x())
          .arg(frame.y())
          .arg(frame.width())
          .arg(frame.height())
          .arg(desktop.width())
          .arg(desktop.height());
    };
    // Centred along each side where the frame fits, else at the edge, title bar on screen.
    for (const auto& [start, size, areaStart, areaSize] :
         {std::array{frame.left(), frame.width(), desktop.left(), desktop.width()},
          std::array{frame.top(), frame.height(), desktop.top(), desktop.height()}}) {
      if (size <= areaSize) {
        // Integer halves lose up to half a pixel each. On an area of 1000 from 0, a frame 701 wide
        // that starts at 150 has its centre at 150 + 350 = 500; starting at 149 gives 499, which
        // the tolerance of 1 still accepts.
        const int centre = start + size / 2, areaCentre = areaStart + areaSize / 2;
        QVERIFY2(std::abs(centre - areaCentre) <= 1, qPrintable(report()));
      } else {
        // A frame larger than the area starts exactly at its edge. Centring it would push the left
        // side or the title bar off the screen.
        QVERIFY2(start == areaStart, qPrintable(report()));
      }
    }
  }

  void progressBarsAreNamedAfterTheirPage() {
    auto form = MakeWindow();
    const std::pair<QProgressBar*, QWidget*> bars[] = {
        {form->fileScanPage().progressBar(), &form->fileScanPage()},
        {form->folderScanPage().progressBar(), &form->folderScanPage()},
        {form->textScanPage().progressBar(), &form->textScanPage()},
        {form->urlScanPage().progressBar(), &form->urlScanPage()}};
    QStringList names;
    for (const auto& [bar, page] : bars) {
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
      QVERIFY(face);
      QCOMPARE(face->role(), QAccessible::ProgressBar);
      // The expected name comes from the tab's own caption, so renaming a tab without renaming its
      // bar makes this fail. Blanks around the caption do not count.
      const QString caption = form->pages()->tabText(form->pages()->indexOf(page)).trimmed();
      const QString name = face->text(QAccessible::Name);
      QVERIFY2(name.contains(caption) && name.contains(QStringLiteral("progress")),
               qPrintable(bar->objectName() + QStringLiteral(": ") + name));
      names << name;
    }
    // Four distinct names must remain, so that a screen reader user can tell the bars apart.
    names.removeDuplicates();
    QCOMPARE(names.size(), 4);
  }

  void everyInputHasALabelOrAnAccessibleName() {
    auto form = MakeWindow();
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      const bool input = qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
      // The line edit inside a spin box is skipped, because assistive tools address the spin box
      // as a whole; its name is checked in the test of the size box.
      if (!input || qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) continue;
      bool labelled = !widget->accessibleName().isEmpty();
      // A label with the input set as its buddy names it just as well as an accessible name does,
      // so either one is enough.
      for (QLabel* label : form->findChildren<QLabel*>()) labelled |= label->buddy() == widget;
      QVERIFY2(labelled, qPrintable(widget->objectName()));
    }
  }
};

// Provides main, with an application object for the widgets, and runs the private slots as tests.
// The moc include has to follow the class, because Q_OBJECT is used in a source file and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
