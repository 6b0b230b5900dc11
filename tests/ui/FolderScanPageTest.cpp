// Scan Folders through the real window on real trees: what the box holds and in which order,
// the options the scan takes from the Settings page, the page while a scan runs, Stop on this
// page and on others, a scan of another page inside the wait, closing the window in the middle,
// and the folder picker. The walk is held at a chosen file whenever a test must act while the
// worker is certainly still running.
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <thread>

#include "scan/FolderWalk.h"
#include "tests/support/WalkHold.h"
#include "tests/support/WindowTest.h"
#include "ui/FileScanPage.h"
#include "ui/FolderScanPage.h"
#include "ui/LenientSpinBox.h"
#include "ui/MainWindow.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "ui/TextScanPage.h"
#include "ui/UiPump.h"

using tessarine::MainWindow;
using tessarine::testing::BoxLines;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::PaneButtons;
using tessarine::testing::PrivateConfig;
using tessarine::testing::WalkHold;
using tessarine::testing::WriteTestTldLists;

namespace {

void WriteAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Padded(const QByteArray& text, qint64 size) {
  return text + QByteArray(size - text.size(), ' ');
}

// Answers the next folder picker: chooses the folder, or cancels when it is empty.
class FolderPickerAnswerer {
 public:
  explicit FolderPickerAnswerer(QString folder) : folder_(std::move(folder)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer_.stop();
      title_ = dialog->windowTitle();
      directoriesOnly_ = dialog->fileMode() == QFileDialog::Directory;
      if (folder_.isEmpty()) {
        dialog->reject();
        return;
      }
      // Typed, as a user may: the dialog's view fills in the background and cannot be relied on.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(folder_);
      QMetaObject::invokeMethod(dialog, "accept");
      if (dialog->isVisible()) dialog->reject();  // never leave a test hanging
    });
    timer_.start();
  }
  QString title() const { return title_; }
  bool directoriesOnly() const { return directoriesOnly_; }

 private:
  QString folder_;
  QString title_;
  bool directoriesOnly_ = false;
  QTimer timer_;
};

}  // namespace

class FolderScanPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<MainWindow> form_;

  tessarine::FolderScanPage& Page() const { return form_->folderScanPage(); }
  QString Root() const { return files_->filePath(QStringLiteral("tree")); }
  void Put(const QString& relative, const QByteArray& bytes) {
    WriteAll(Root() + QLatin1Char('/') + relative, bytes);
  }
  QStringList Lines() { return BoxLines(Page().pane()); }
  // Clicks Scan on the folder page and answers the finish message; returns its text.
  QString ScanFolder(const QString& path) {
    Page().pathEdit()->setText(path);
    ModalAnswerer answer;
    QTest::mouseClick(Page().scanButton(), Qt::LeftButton);
    return answer.answered() ? answer.text() : QString();
  }
  // Runs the action inside the scan's wait, once the walk is held and the box holds `lines`
  // lines; then lets the walk go on unless told to keep it held.
  void WhenHeld(WalkHold& hold, int lines, std::function<void()> action, bool release = true) {
    Page().SetFolderWalkObserver(hold.Observer());
    auto* poll = new QTimer(form_.get());
    poll->setInterval(5);
    auto patience = std::make_shared<int>(1000);
    connect(poll, &QTimer::timeout, form_.get(), [=, this, &hold] {
      if (!hold.reached()) return;
      // The wait loop moves the queue into the box; should it never get there, the action
      // still runs (and the test fails on what it finds) rather than hold the walk forever.
      if (Page().pane().LineCount() < lines && --*patience > 0) return;
      poll->stop();
      poll->deleteLater();
      action();
      if (release) hold.Release();
    });
    poll->start();
  }
  static QString Finished(int count) {
    return QStringLiteral("Scan finished. %1 email(s) were found.").arg(count);
  }

 private slots:

  void init() {
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    const QString data = files_->filePath(QStringLiteral("data")) + QLatin1Char('/');
    WriteTestTldLists(data);
    QDir().mkpath(Root());
    form_ = std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")}, nullptr, data);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->pages()->setCurrentIndex(1);
  }
  void cleanup() {
    form_.reset();  // its end waits for its folder workers
    files_.reset();
    config_.reset();
  }

  void scanListsEachAddressOnceInWalkOrder_data() {
    QTest::addColumn<QString>("decoration");
    QTest::newRow("as typed") << QStringLiteral("%1");
    QTest::newRow("blanks around") << QStringLiteral("  \t%1 \n");
    QTest::newRow("trailing separator") << QStringLiteral("%1/");
  }
  void scanListsEachAddressOnceInWalkOrder() {
    QFETCH(QString, decoration);
    Put(QStringLiteral("b.txt"), "Second@Example.com first@example.com");
    Put(QStringLiteral("a.txt"), "first@example.com");
    Put(QStringLiteral("sub/z.txt"), "SECOND@example.COM third@example.de");
    Put(QStringLiteral("sub/deeper/y.txt"), "fourth@example.org first@EXAMPLE.com");
    Put(QStringLiteral("c.txt"), "fifth@example.com");
    const QString message = ScanFolder(decoration.arg(Root()));
    const QStringList expected{
        QStringLiteral("first@example.com"), QStringLiteral("Second@Example.com"),
        QStringLiteral("fifth@example.com"), QStringLiteral("third@example.de"),
        QStringLiteral("fourth@example.org")};
    QCOMPARE(Lines(), expected);
    QCOMPARE(Page().pane().Text(), expected.join(QStringLiteral("\r\n")) + "\r\n");
    // The pane answers its duplicate test for what the scan put in the box.
    QVERIFY(Page().pane().Contains("second@EXAMPLE.com"));
    QVERIFY(Page().pane().Contains("fourth@example.org"));
    QVERIFY(!Page().pane().Contains("sixth@example.com"));
    QCOMPARE(message, Finished(5));
    QCOMPARE(Page().scanButton()->text(), QStringLiteral("Scan"));
    QVERIFY(Page().scanButton()->isEnabled());
    QVERIFY(!Page().stopButton()->isEnabled());
    QCOMPARE(Page().progressBar()->maximum(), 100);
    for (QPushButton* button : PaneButtons(Page())) {
      QVERIFY(button->isEnabled());
    }
    // A second scan starts from an empty box.
    QCOMPARE(ScanFolder(Root()), Finished(5));
    QCOMPARE(Lines(), expected);
  }

  void missingFolderWarnsAndKeepsTheResults_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/folder");
    QTest::newRow("a file") << QStringLiteral("tree/one.txt");
    QTest::newRow("empty") << QString();
    QTest::newRow("only blanks") << QStringLiteral("  \t ");
  }
  void missingFolderWarnsAndKeepsTheResults() {
    QFETCH(QString, path);
    Put(QStringLiteral("one.txt"), "one@example.com");
    ScanFolder(Root());
    QCOMPARE(Lines().size(), 1);
    Page().pathEdit()->setText(path.startsWith(QLatin1String("tree/")) ? files_->filePath(path)
                                                                       : path);
    ModalAnswerer answer;
    QTest::mouseClick(Page().scanButton(), Qt::LeftButton);
    QVERIFY(answer.answered());
    QCOMPARE(answer.text(), QStringLiteral("Directory does not exist!"));
    QCOMPARE(answer.icon(), QMessageBox::Warning);
    QCOMPARE(answer.title(), QStringLiteral("Tessarine"));
    QCOMPARE(Lines().size(), 1);
    QCOMPARE(Page().scanButton()->text(), QStringLiteral("Scan"));
    QVERIFY(Page().scanButton()->isEnabled());
  }

  void scanTakesItsOptionsFromTheSettingsPage_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("skipHidden");
    QTest::addColumn<bool>("skipSystem");
    QTest::addColumn<bool>("skipBig");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("a@example.com"), exact = QStringLiteral("exact@example.com"),
                  over = QStringLiteral("over@example.com"),
                  hidden = QStringLiteral("hidden@example.com"),
                  log = QStringLiteral("log@example.com"), b = QStringLiteral("b@example.com");
    QTest::newRow("defaults") << "*.*" << true << true << true << true << 50
                              << QStringList{a, exact, over, b, log};
    QTest::newRow("mask *.txt, sub-folders still entered")
        << "*.txt" << true << true << true << true << 50 << QStringList{a, exact, over, b};
    QTest::newRow("empty mask") << "" << true << true << true << true << 50 << QStringList{};
    QTest::newRow("recursion off")
        << "*.*" << false << true << true << true << 50 << QStringList{a, exact, over};
    QTest::newRow("hidden files scanned, hidden folders never entered")
        << "*.*" << true << false << true << true << 50
        << QStringList{hidden, a, exact, over, b, log};
    QTest::newRow("system files never read")
        << "*.*" << true << true << false << true << 50 << QStringList{a, exact, over, b, log};
    QTest::newRow("limit of exactly 1 MiB")
        << "*.*" << true << true << true << true << 1 << QStringList{a, exact, b, log};
    QTest::newRow("limit switched off")
        << "*.*" << true << true << true << false << 1 << QStringList{a, exact, over, b, log};
  }
  void scanTakesItsOptionsFromTheSettingsPage() {
    QFETCH(QString, mask);
    QFETCH(bool, recursive);
    QFETCH(bool, skipHidden);
    QFETCH(bool, skipSystem);
    QFETCH(bool, skipBig);
    QFETCH(int, megabytes);
    QFETCH(QStringList, expected);
    Put(QStringLiteral("a.txt"), "a@example.com");
    Put(QStringLiteral(".hidden.txt"), "hidden@example.com");
    Put(QStringLiteral("exact.txt"), Padded("exact@example.com", 1048576));
    Put(QStringLiteral("over.txt"), Padded("over@example.com", 1048577));
    Put(QStringLiteral(".hidden-folder/inside.txt"), "inside@example.com");
    Put(QStringLiteral("sub/b.txt"), "b@example.com");
    Put(QStringLiteral("sub/c.log"), "log@example.com");
    QVERIFY(::mkfifo(QFile::encodeName(Root() + QStringLiteral("/sub/pipe.txt")).constData(),
                     0644) == 0);
    Page().maskEdit()->setText(mask);
    form_->settingsPage().recursiveBox()->setChecked(recursive);
    form_->settingsPage().skipHiddenBox()->setChecked(skipHidden);
    form_->settingsPage().skipSystemBox()->setChecked(skipSystem);
    form_->settingsPage().skipBigFilesBox()->setChecked(skipBig);
    form_->settingsPage().sizeLimitSpin()->setValue(megabytes);
    QCOMPARE(ScanFolder(Root()), Finished(expected.size()));
    QCOMPARE(Lines(), expected);
    for (QPushButton* button : PaneButtons(Page())) {
      QCOMPARE(button->isEnabled(), !expected.isEmpty());
    }
  }

  void scanLooksInsideDocumentsWhenTicked_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("off: the raw text, as before")
        << false
        << QStringList{QStringLiteral("3Dqp.user@example.com"), QStringLiteral("lit@example.org"),
                       QStringLiteral("b@example.com")};
    QTest::newRow("on: the decoded mail")
        << true
        << QStringList{QStringLiteral("qp.user@example.com"),
                       QStringLiteral("long.address.split@example.org"),
                       QStringLiteral("b@example.com")};
  }
  void scanLooksInsideDocumentsWhenTicked() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, expected);
    Put(QStringLiteral("letter.eml"),
        "Subject: hi\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "x=3Dqp.user@example.com long.address.sp=\r\nlit@example.org\r\n");
    Put(QStringLiteral("sub/b.txt"), "b@example.com");
    form_->settingsPage().readDocumentsBox()->setChecked(ticked);
    QCOMPARE(ScanFolder(Root()), Finished(expected.size()));
    QCOMPARE(Lines(), expected);
  }

  void sizeLimitIsReckonedInSixtyFourBits() {
    Put(QStringLiteral("small.txt"), "small@example.com");
    Put(QStringLiteral("huge.txt"), "huge@example.com");
    // Sparse: 4 GiB and one byte long, almost nothing on disk.
    QFile huge(Root() + QStringLiteral("/huge.txt"));
    QVERIFY(huge.resize(4096LL * 1048576 + 1));
    form_->settingsPage().sizeLimitSpin()->setValue(4096);
    QCOMPARE(ScanFolder(Root()), Finished(1));
    QCOMPARE(Lines(), QStringList{QStringLiteral("small@example.com")});
  }

  void stopKeepsWhatWasFound_data() {
    QTest::addColumn<QString>("stop");
    QTest::newRow("Stop of this page") << QStringLiteral("folders");
    QTest::newRow("Stop of Scan File") << QStringLiteral("file");
    QTest::newRow("Stop of Scan Text") << QStringLiteral("text");
  }
  void stopKeepsWhatWasFound() {
    QFETCH(QString, stop);
    Put(QStringLiteral("1.txt"), "one@example.com two@example.com");
    Put(QStringLiteral("2.txt"), "three@example.com");
    Put(QStringLiteral("sub/3.txt"), "four@example.com");
    WalkHold hold("2.txt");
    bool runningLooked = false;
    WhenHeld(hold, 2, [&] {
      // Addresses arrive while the walk runs, and the page shows that it runs.
      QCOMPARE(Page().scanButton()->text(), QStringLiteral("Wait..."));
      QVERIFY(!Page().scanButton()->isEnabled());
      QVERIFY(Page().stopButton()->isEnabled());
      QCOMPARE(Page().progressBar()->maximum(), 0);
      runningLooked = true;
      if (stop == QLatin1String("folders")) {
        QTest::mouseClick(Page().stopButton(), Qt::LeftButton);
      } else if (stop == QLatin1String("file")) {
        form_->fileScanPage().Stop();
      } else {
        form_->textScanPage().Stop();
      }
    });
    QCOMPARE(ScanFolder(Root()), Finished(2));
    QVERIFY(runningLooked);
    QCOMPARE(Lines(),
             (QStringList{QStringLiteral("one@example.com"), QStringLiteral("two@example.com")}));
    QCOMPARE(Page().scanButton()->text(), QStringLiteral("Scan"));
    QVERIFY(Page().scanButton()->isEnabled());
    QVERIFY(!Page().stopButton()->isEnabled());
    QCOMPARE(Page().progressBar()->maximum(), 100);
  }

  void clearingTheBoxDuringTheScanLetsAddressesInAgain() {
    Put(QStringLiteral("1.txt"), "ann@example.com bob@example.com");
    Put(QStringLiteral("2.txt"), "ANN@example.com carl@example.com");
    form_->settingsPage().finishMessageBox()->setChecked(false);
    ScanFolder(Root());
    QVERIFY(Page().clearButton()->isEnabled());  // Clear keeps its state while the next scan runs
    WalkHold hold("2.txt");
    WhenHeld(hold, 2, [&] { QTest::mouseClick(Page().clearButton(), Qt::LeftButton); });
    ScanFolder(Root());
    // The box no longer held ann@ when 2.txt was scanned, so its new spelling is added.
    QCOMPARE(Lines(),
             (QStringList{QStringLiteral("ANN@example.com"), QStringLiteral("carl@example.com")}));
  }

  void stopPressedBeforeTheScanDoesNotReachIt() {
    Put(QStringLiteral("1.txt"), "one@example.com");
    Put(QStringLiteral("2.txt"), "two@example.com");
    form_->fileScanPage().Stop();
    Page().Stop();
    QCOMPARE(ScanFolder(Root()), Finished(2));
  }

  void scanOfAnotherPageRunsInsideTheWait() {
    Put(QStringLiteral("1.txt"), "folder1@example.com");
    Put(QStringLiteral("2.txt"), "folder2@example.com");
    form_->textScanPage().textInput()->setPlainText(QStringLiteral("text@example.org"));
    form_->settingsPage().finishMessageBox()->setChecked(
        false);  // one message box at a time is all a test can answer
    WalkHold hold("2.txt");
    bool innerDone = false;
    WhenHeld(hold, 1, [&] {
      form_->pages()->setCurrentIndex(2);
      QTest::mouseClick(form_->textScanPage().scanButton(), Qt::LeftButton);
      innerDone = form_->textScanPage().scanButton()->isEnabled() &&
                  form_->textScanPage().pane().LineCount() == 1;
      QCOMPARE(Page().scanButton()->text(), QStringLiteral("Wait..."));
    });
    ScanFolder(Root());
    QVERIFY(innerDone);
    QCOMPARE(Lines(), (QStringList{QStringLiteral("folder1@example.com"),
                                   QStringLiteral("folder2@example.com")}));
    QCOMPARE(Page().scanButton()->text(), QStringLiteral("Scan"));
  }

  void closingDuringAScanEndsItWithoutWaitingForTheWorker() {
    Put(QStringLiteral("1.txt"), "early@example.com");
    Put(QStringLiteral("2.txt"), "late@example.com");
    WalkHold hold("2.txt");
    const bool keepHeld = true;
    WhenHeld(
        hold, 1, [&] { form_->close(); }, !keepHeld);
    const QString message = ScanFolder(Root());
    // The click has returned while the worker is still held: the window did not wait for it.
    QVERIFY(hold.holding());
    QVERIFY(form_->scanState().closing);
    QVERIFY(message.isEmpty());  // no finish message for a closing window
    QCOMPARE(Page().scanButton()->text(), QStringLiteral("Scan"));
    QCOMPARE(Lines(), QStringList{QStringLiteral("early@example.com")});
    // The window goes while the worker may still be held; it is let go from elsewhere, sees
    // the closing at its next check, and the window's end waits for that.
    std::thread releaser([&] { hold.Release(); });
    form_.reset();
    releaser.join();
  }

  // A mail whose attachments are read one after the other, each a nested source of its own
  // ("letter.eml!n105.txt"), each with one address: member<i>@example.com.
  static QByteArray MailWithAttachments(int count) {
    QByteArray mail =
        "From: sender@example.org\r\nSubject: notes\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n";
    for (int i = 0; i < count; ++i) {
      mail +=
          "--part\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
          "filename=\"n" +
          QByteArray::number(100 + i) + ".txt\"\r\n\r\nwrite to member" + QByteArray::number(i) +
          "@example.com\r\n";
    }
    return mail + "--part--\r\n";
  }

  // While the scan reads a member of a mail in a folder too long for the line, the line names
  // it (shortened, the whole path in its description) with the files read so far, without
  // moving the window; Stop then leaves in the box exactly what one thread stopped at that
  // member gives: the files before it and the members read so far, none of the later files.
  void statusLineNamesTheMemberBeingReadAndStopKeepsWhatItGave() {
    form_->settingsPage().readDocumentsBox()->setChecked(true);
    const QString deep = QStringLiteral(
        "a-folder-whose-name-is-long-enough/to-make-the-status-line-wider-than-"
        "the-window-that-shows-it/and-longer-still");
    Put(deep + QStringLiteral("/a.txt"), "first@example.com second@example.com");
    Put(deep + QStringLiteral("/letter.eml"), MailWithAttachments(20));
    for (int i = 0; i < 4; ++i) {
      Put(deep + QStringLiteral("/z%1/later.txt").arg(i),
          "later" + QByteArray::number(i) + "@example.com");
    }
    const QString member =
        Root() + QLatin1Char('/') + deep + QStringLiteral("/letter.eml!n110.txt");
    WalkHold hold("letter.eml!n110.txt");
    Page().SetFolderSourceObserver(hold.Observer());
    QLabel* status = Page().statusLine();
    QCOMPARE(status->accessibleName(), QStringLiteral("Scan Folders status"));
    const QSize windowSize = form_->size();
    const int lineHeight = status->height();
    QString during, shown;
    bool fits = false;
    auto* poll = new QTimer(form_.get());
    poll->setInterval(5);
    auto patience = std::make_shared<int>(2000);
    connect(poll, &QTimer::timeout, form_.get(), [&, patience] {
      if (!hold.reached()) return;
      if (!status->accessibleDescription().endsWith(QStringLiteral("reading ") + member) &&
          --*patience > 0) {
        return;
      }
      poll->stop();
      during = status->accessibleDescription();
      shown = status->text();
      fits = status->fontMetrics().horizontalAdvance(shown) <= status->contentsRect().width();
      QTest::mouseClick(Page().stopButton(), Qt::LeftButton);
      hold.Release();
    });
    poll->start();
    ScanFolder(Root());
    Page().SetFolderSourceObserver(nullptr);
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-5] files? read, \\d+ address(es)? found, "
                                               "reading "))
                 .match(during)
                 .hasMatch(),
             qPrintable(during));
    QVERIFY(during.endsWith(member));
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(fits);
    QCOMPARE(form_->size(), windowSize);
    QCOMPARE(status->height(), lineHeight);
    QStringList expected{QStringLiteral("first@example.com"), QStringLiteral("second@example.com"),
                         QStringLiteral("sender@example.org")};
    for (int i = 0; i < 10; ++i) expected << QStringLiteral("member%1@example.com").arg(i);
    QCOMPARE(Lines(), expected);
    // Idle: the line is empty again.
    QCOMPARE(status->text(), QString());
    QCOMPARE(status->accessibleDescription(), QString());
  }

  // With the documents option off, a scan that met documents, mail or archives says so when it
  // ends and names the option; the finish message stays as it is. With the option on, or without
  // such files, the line is empty once the scan has ended.
  void statusLineNamesTheOptionWhenDocumentsWereReadAsText() {
    QCheckBox* option = form_->settingsPage().readDocumentsBox();
    option->setChecked(false);
    Put(QStringLiteral("a.txt"), "plain@example.com");
    Put(QStringLiteral("b.pdf"),
        QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"));
    Put(QStringLiteral("c.eml"),
        "From: someone@example.com\r\nTo: other@example.com\r\nSubject: hi\r\n\r\nbody\r\n");
    QCOMPARE(ScanFolder(Root()), Finished(3));
    const QString hint = Page().statusLine()->accessibleDescription();
    QVERIFY2(hint.startsWith(QStringLiteral("2 files were documents, mail or archives")),
             qPrintable(hint));
    QVERIFY(hint.contains(QLatin1Char('"') + option->text() + QLatin1Char('"')));
    QVERIFY(hint.contains(QStringLiteral("Settings")));
    option->setChecked(true);
    ScanFolder(Root());
    QCOMPARE(Page().statusLine()->accessibleDescription(), QString());
    option->setChecked(false);
    QFile::remove(Root() + QStringLiteral("/b.pdf"));
    QFile::remove(Root() + QStringLiteral("/c.eml"));
    QCOMPARE(ScanFolder(Root()), Finished(1));
    QCOMPARE(Page().statusLine()->accessibleDescription(), QString());
  }

  void pickerFillsThePathOnlyWhenAFolderIsChosen() {
    Page().pathEdit()->setText(QStringLiteral("before"));
    {
      FolderPickerAnswerer cancel{QString()};
      QTest::mouseClick(Page().browseButton(), Qt::LeftButton);
      QCOMPARE(cancel.title(), QStringLiteral("Select a Folder"));
      QVERIFY(cancel.directoriesOnly());
    }
    QCOMPARE(Page().pathEdit()->text(), QStringLiteral("before"));
    Put(QStringLiteral("one.txt"), "one@example.com");
    FolderPickerAnswerer choose(Root());
    QTest::mouseClick(Page().browseButton(), Qt::LeftButton);
    QCOMPARE(Page().pathEdit()->text(), Root());
    QVERIFY(Page().resultBox()->Text().isEmpty());  // picking does not scan
  }
};

QTEST_MAIN(FolderScanPageTest)
#include "FolderScanPageTest.moc"
