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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <thread>

#include "scan/FolderWalk.h"
#include "tests/support/WalkHold.h"
#include "tests/support/WindowTest.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/TSpinEdit.h"
#include "ui/Unit1.h"

using tessarine::TForm1;
using tessarine::testing::BoxLines;
using tessarine::testing::ModalAnswerer;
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
  std::unique_ptr<TForm1> form_;

  QString Root() const { return files_->filePath(QStringLiteral("tree")); }
  void Put(const QString& relative, const QByteArray& bytes) {
    WriteAll(Root() + QLatin1Char('/') + relative, bytes);
  }
  QStringList Lines() { return BoxLines(form_->Pane2()); }
  // Clicks Scan on the folder page and answers the finish message; returns its text.
  QString ScanFolder(const QString& path) {
    form_->Edit2->setText(path);
    ModalAnswerer answer;
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    return answer.answered() ? answer.text() : QString();
  }
  // Runs the action inside the scan's wait, once the walk is held and the box holds `lines`
  // lines; then lets the walk go on unless told to keep it held.
  void WhenHeld(WalkHold& hold, int lines, std::function<void()> action, bool release = true) {
    form_->SetFolderWalkObserver(hold.Observer());
    auto* poll = new QTimer(form_.get());
    poll->setInterval(5);
    auto patience = std::make_shared<int>(1000);
    connect(poll, &QTimer::timeout, form_.get(), [=, this, &hold] {
      if (!hold.reached()) return;
      // The wait loop moves the queue into the box; should it never get there, the action
      // still runs (and the test fails on what it finds) rather than hold the walk forever.
      if (form_->Pane2().LineCount() < lines && --*patience > 0) return;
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
    form_ = std::make_unique<TForm1>(QStringList{QStringLiteral("tessarine")}, nullptr, data);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->PageControl1->setCurrentIndex(1);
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
    QCOMPARE(form_->Pane2().Text(), expected.join(QStringLiteral("\r\n")) + "\r\n");
    // The pane answers its duplicate test for what the scan put in the box.
    QVERIFY(form_->Pane2().Contains("second@EXAMPLE.com"));
    QVERIFY(form_->Pane2().Contains("fourth@example.org"));
    QVERIFY(!form_->Pane2().Contains("sixth@example.com"));
    QCOMPARE(message, Finished(5));
    QCOMPARE(form_->Button4->text(), QStringLiteral("Scan"));
    QVERIFY(form_->Button4->isEnabled());
    QVERIFY(!form_->Button5->isEnabled());
    QCOMPARE(form_->ProgressBar2->maximum(), 100);
    for (QPushButton* button :
         {form_->Button15, form_->Button12, form_->Button13, form_->Button14}) {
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
    form_->Edit2->setText(path.startsWith(QLatin1String("tree/")) ? files_->filePath(path) : path);
    ModalAnswerer answer;
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    QVERIFY(answer.answered());
    QCOMPARE(answer.text(), QStringLiteral("Directory does not exist!"));
    QCOMPARE(answer.icon(), QMessageBox::Warning);
    QCOMPARE(answer.title(), QStringLiteral("Tessarine"));
    QCOMPARE(Lines().size(), 1);
    QCOMPARE(form_->Button4->text(), QStringLiteral("Scan"));
    QVERIFY(form_->Button4->isEnabled());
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
    form_->Edit3->setText(mask);
    form_->CheckBox1->setChecked(recursive);
    form_->CheckBox8->setChecked(skipHidden);
    form_->CheckBox7->setChecked(skipSystem);
    form_->CheckBox6->setChecked(skipBig);
    form_->SpinEdit1->setValue(megabytes);
    QCOMPARE(ScanFolder(Root()), Finished(expected.size()));
    QCOMPARE(Lines(), expected);
    for (QPushButton* button :
         {form_->Button15, form_->Button12, form_->Button13, form_->Button14}) {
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
    form_->CheckBox9->setChecked(ticked);
    QCOMPARE(ScanFolder(Root()), Finished(expected.size()));
    QCOMPARE(Lines(), expected);
  }

  void sizeLimitIsReckonedInSixtyFourBits() {
    Put(QStringLiteral("small.txt"), "small@example.com");
    Put(QStringLiteral("huge.txt"), "huge@example.com");
    // Sparse: 4 GiB and one byte long, almost nothing on disk.
    QFile huge(Root() + QStringLiteral("/huge.txt"));
    QVERIFY(huge.resize(4096LL * 1048576 + 1));
    form_->SpinEdit1->setValue(4096);
    QCOMPARE(ScanFolder(Root()), Finished(1));
    QCOMPARE(Lines(), QStringList{QStringLiteral("small@example.com")});
  }

  void stopKeepsWhatWasFound_data() {
    QTest::addColumn<QString>("stop");
    QTest::newRow("Stop of this page") << QStringLiteral("Button5");
    QTest::newRow("Stop of Scan File") << QStringLiteral("Button26");
    QTest::newRow("Stop of Scan Text") << QStringLiteral("Button27");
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
      QCOMPARE(form_->Button4->text(), QStringLiteral("Wait..."));
      QVERIFY(!form_->Button4->isEnabled());
      QVERIFY(form_->Button5->isEnabled());
      QCOMPARE(form_->ProgressBar2->maximum(), 0);
      runningLooked = true;
      if (stop == QLatin1String("Button5")) {
        QTest::mouseClick(form_->Button5, Qt::LeftButton);
      } else if (stop == QLatin1String("Button26")) {
        form_->Button26Click();
      } else {
        form_->Button27Click();
      }
    });
    QCOMPARE(ScanFolder(Root()), Finished(2));
    QVERIFY(runningLooked);
    QCOMPARE(Lines(),
             (QStringList{QStringLiteral("one@example.com"), QStringLiteral("two@example.com")}));
    QCOMPARE(form_->Button4->text(), QStringLiteral("Scan"));
    QVERIFY(form_->Button4->isEnabled());
    QVERIFY(!form_->Button5->isEnabled());
    QCOMPARE(form_->ProgressBar2->maximum(), 100);
  }

  void clearingTheBoxDuringTheScanLetsAddressesInAgain() {
    Put(QStringLiteral("1.txt"), "ann@example.com bob@example.com");
    Put(QStringLiteral("2.txt"), "ANN@example.com carl@example.com");
    form_->CheckBox5->setChecked(false);
    ScanFolder(Root());
    QVERIFY(form_->Button14->isEnabled());  // Clear keeps its state while the next scan runs
    WalkHold hold("2.txt");
    WhenHeld(hold, 2, [&] { QTest::mouseClick(form_->Button14, Qt::LeftButton); });
    ScanFolder(Root());
    // The box no longer held ann@ when 2.txt was scanned, so its new spelling is added.
    QCOMPARE(Lines(),
             (QStringList{QStringLiteral("ANN@example.com"), QStringLiteral("carl@example.com")}));
  }

  void stopPressedBeforeTheScanDoesNotReachIt() {
    Put(QStringLiteral("1.txt"), "one@example.com");
    Put(QStringLiteral("2.txt"), "two@example.com");
    form_->Button26Click();
    form_->Button5Click();
    QCOMPARE(ScanFolder(Root()), Finished(2));
  }

  void scanOfAnotherPageRunsInsideTheWait() {
    Put(QStringLiteral("1.txt"), "folder1@example.com");
    Put(QStringLiteral("2.txt"), "folder2@example.com");
    form_->Memo4->setPlainText(QStringLiteral("text@example.org"));
    form_->CheckBox5->setChecked(false);  // one message box at a time is all a test can answer
    WalkHold hold("2.txt");
    bool innerDone = false;
    WhenHeld(hold, 1, [&] {
      form_->PageControl1->setCurrentIndex(2);
      QTest::mouseClick(form_->Button6, Qt::LeftButton);
      innerDone = form_->Button6->isEnabled() && form_->Pane3().LineCount() == 1;
      QCOMPARE(form_->Button4->text(), QStringLiteral("Wait..."));
    });
    ScanFolder(Root());
    QVERIFY(innerDone);
    QCOMPARE(Lines(), (QStringList{QStringLiteral("folder1@example.com"),
                                   QStringLiteral("folder2@example.com")}));
    QCOMPARE(form_->Button4->text(), QStringLiteral("Scan"));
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
    QVERIFY(form_->State().closing);
    QVERIFY(message.isEmpty());  // no finish message for a closing window
    QCOMPARE(form_->Button4->text(), QStringLiteral("Scan"));
    QCOMPARE(Lines(), QStringList{QStringLiteral("early@example.com")});
    // The window goes while the worker may still be held; it is let go from elsewhere, sees
    // the closing at its next check, and the window's end waits for that.
    std::thread releaser([&] { hold.Release(); });
    form_.reset();
    releaser.join();
  }

  void pickerFillsThePathOnlyWhenAFolderIsChosen() {
    form_->Edit2->setText(QStringLiteral("before"));
    {
      FolderPickerAnswerer cancel{QString()};
      QTest::mouseClick(form_->Button3, Qt::LeftButton);
      QCOMPARE(cancel.title(), QStringLiteral("Select a Folder"));
      QVERIFY(cancel.directoriesOnly());
    }
    QCOMPARE(form_->Edit2->text(), QStringLiteral("before"));
    Put(QStringLiteral("one.txt"), "one@example.com");
    FolderPickerAnswerer choose(Root());
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), Root());
    QVERIFY(form_->Memo2->Text().isEmpty());  // picking does not scan
  }
};

QTEST_MAIN(FolderScanPageTest)
#include "FolderScanPageTest.moc"
