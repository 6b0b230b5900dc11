// Scan File and Scan Text through the real window, and the result panes' commands: what the
// box holds, what an export writes byte for byte, what reaches the clipboard, and the buttons.
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>
#include <string>

#include "tests/support/WindowTest.h"
#include "ui/ExportWriter.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/Unit1.h"

using tessarine::ResultPane;
using tessarine::TForm1;
using tessarine::testing::BoxLines;
using tessarine::testing::FileDialogAnswerer;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::PrivateConfig;
using tessarine::testing::ReadAll;
using tessarine::testing::Utf16;
using tessarine::testing::WriteAll;
using tessarine::testing::WriteTestTldLists;

class ScanPagesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<TForm1> form_;

  QString FilePath(const QString& name, const QByteArray& content) {
    const QString path = files_->filePath(name);
    WriteAll(path, content);
    return path;
  }
  // Runs Scan File on the path and answers the finish message; returns its text.
  QString ScanFile(const QString& path) {
    form_->Edit1->setText(path);
    ModalAnswerer answer;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    return answer.answered() ? answer.text() : QString();
  }

 private slots:

  void init() {
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    const QString data = files_->filePath(QStringLiteral("data")) + QLatin1Char('/');
    WriteTestTldLists(data);
    form_ = std::make_unique<TForm1>(QStringList{QStringLiteral("tessarine")}, nullptr, data);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    files_.reset();
    config_.reset();
  }

  void fileScanDecodesEachEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    const QString text =
        QStringLiteral("Ann <ann@example.com>\r\nbob@example.org; ANN@EXAMPLE.COM\n");
    const QStringList both{QStringLiteral("ann@example.com"), QStringLiteral("bob@example.org")};
    QTest::newRow("UTF-8 without signature") << text.toUtf8() << both;
    QTest::newRow("UTF-8 with signature") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << both;
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + Utf16(text, false) << both;
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + Utf16(text, true) << both;
    QTest::newRow("UTF-16 LE without signature ends at its first zero byte")
        << Utf16(text, false) << QStringList();
    QTest::newRow("UTF-8 signature with an ill-formed byte gives nothing")
        << QByteArray("\xEF\xBB\xBF") + text.toUtf8() + "\xFF" << QStringList();
    QTest::newRow("zero byte ends the text")
        << QByteArray("ann@example.com ") + QByteArray(1, '\0') + "bob@example.org"
        << QStringList{QStringLiteral("ann@example.com")};
    QTest::newRow("lone CR, LF and CR LF")
        << QByteArray("a@example.com\rb@example.com\nc@example.com\r\nd@example.de")
        << QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com"),
                       QStringLiteral("c@example.com"), QStringLiteral("d@example.de")};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("only a signature") << QByteArray("\xFF\xFE") << QStringList();
  }
  void fileScanDecodesEachEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const QString path = FilePath(QStringLiteral("input.txt"), bytes);
    const QString message = ScanFile(QStringLiteral("  ") + path + QStringLiteral(" \t"));
    QCOMPARE(BoxLines(form_->Pane1()), expected);
    QCOMPARE(message,
             QStringLiteral("Scan finished. %1 email(s) were found.").arg(expected.size()));
    QCOMPARE(form_->Pane1().Text(),
             expected.isEmpty() ? QString() : expected.join(QStringLiteral("\r\n")) + "\r\n");
    const bool any = !expected.isEmpty();
    for (QPushButton* button : {form_->Button11, form_->Button7, form_->Button9, form_->Button10}) {
      QCOMPARE(button->isEnabled(), any);
    }
    QVERIFY(form_->Button2->isEnabled());
    QVERIFY(!form_->Button26->isEnabled());
    QCOMPARE(form_->ProgressBar3->maximum(), 100);
  }

  void fileScanLooksInsideDocumentsWhenTicked_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("off: the raw text, as before")
        << false
        << QStringList{QStringLiteral("3Dqp.user@example.com"), QStringLiteral("lit@example.org")};
    QTest::newRow("on: the decoded mail")
        << true
        << QStringList{QStringLiteral("qp.user@example.com"),
                       QStringLiteral("long.address.split@example.org")};
  }
  void fileScanLooksInsideDocumentsWhenTicked() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, expected);
    form_->CheckBox9->setChecked(ticked);
    ScanFile(FilePath(QStringLiteral("letter.eml"),
                      "Subject: hi\r\nMIME-Version: 1.0\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                      "x=3Dqp.user@example.com long.address.sp=\r\nlit@example.org\r\n"));
    QCOMPARE(BoxLines(form_->Pane1()), expected);
  }

  void missingFileOrFolderWarnsAndKeepsTheResults_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/file.txt");
    QTest::newRow("folder") << QStringLiteral("/tmp");
    QTest::newRow("empty") << QString();
  }
  void missingFileOrFolderWarnsAndKeepsTheResults() {
    QFETCH(QString, path);
    ScanFile(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    QCOMPARE(BoxLines(form_->Pane1()).size(), 1);
    form_->Edit1->setText(path);
    ModalAnswerer answer;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(answer.answered());
    QCOMPARE(answer.text(), QStringLiteral("File does not exist!"));
    QCOMPARE(answer.title(), QStringLiteral("Tessarine"));
    QCOMPARE(answer.icon(), QMessageBox::Warning);
    QCOMPARE(BoxLines(form_->Pane1()).size(), 1);
    QVERIFY(form_->Button2->isEnabled());
  }

  void finishMessageCanBeSwitchedOff() {
    form_->CheckBox5->setChecked(false);
    form_->Edit1->setText(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    ModalAnswerer answer;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(!answer.answered());  // a message box would have been shown inside the click
    QCOMPARE(BoxLines(form_->Pane1()).size(), 1);
  }

  void scanningTwiceListsEachAddressOnce() {
    const QString path = FilePath(QStringLiteral("twice.txt"), "x@example.com y@example.com");
    ScanFile(path);
    ScanFile(path);
    QCOMPARE(BoxLines(form_->Pane1()),
             (QStringList{QStringLiteral("x@example.com"), QStringLiteral("y@example.com")}));
  }

  void stopKeepsWhatWasFound() {
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += "user" + QByteArray::number(i) + "@example.com\n";
    const QString path = FilePath(QStringLiteral("big.txt"), text);
    // Pressed as soon as the running scan lets the window handle events.
    QTimer::singleShot(0, form_->Button26, [this] {
      QVERIFY(form_->Button26->isEnabled());
      QVERIFY(!form_->Button2->isEnabled());
      QCOMPARE(form_->ProgressBar3->maximum(), 0);
      QTest::mouseClick(form_->Button26, Qt::LeftButton);
    });
    const QString message = ScanFile(path);
    const int found = BoxLines(form_->Pane1()).size();
    QVERIFY(found < 200000);
    QCOMPARE(message, QStringLiteral("Scan finished. %1 email(s) were found.").arg(found));
    QVERIFY(form_->Button2->isEnabled());
    QVERIFY(!form_->Button26->isEnabled());
  }

  void scanOnAnotherTabRunsNestedToItsEnd() {
    form_->CheckBox5->setChecked(false);
    QByteArray text;
    for (int i = 0; i < 100000; ++i) text += "file" + QByteArray::number(i) + "@example.com\n";
    form_->Memo4->setPlainText(QStringLiteral("text1@example.org and text2@example.org"));
    bool innerDone = false;
    int outerLinesWhenInnerEnded = -1;
    QTimer::singleShot(0, form_->Button6, [&] {
      form_->PageControl1->setCurrentIndex(2);
      QTest::mouseClick(form_->Button6, Qt::LeftButton);
      innerDone = true;
      outerLinesWhenInnerEnded = form_->Pane1().LineCount();
    });
    form_->Edit1->setText(FilePath(QStringLiteral("outer.txt"), text));
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(innerDone);
    QVERIFY(outerLinesWhenInnerEnded < 100000);  // the outer scan was still running
    QCOMPARE(BoxLines(form_->Pane3()), (QStringList{QStringLiteral("text1@example.org"),
                                                    QStringLiteral("text2@example.org")}));
    QCOMPARE(BoxLines(form_->Pane1()).size(), 100000);
    QVERIFY(form_->Button2->isEnabled());
    QVERIFY(form_->Button6->isEnabled());
  }

  void textScanFindsAndIgnoresBlankInput() {
    form_->Memo4->setPlainText(
        QStringLiteral("Mail A@Example.com, a@example.com or b@example.de."));
    {
      ModalAnswerer answer;
      QTest::mouseClick(form_->Button6, Qt::LeftButton);
      QCOMPARE(answer.text(), QStringLiteral("Scan finished. 2 email(s) were found."));
    }
    QCOMPARE(BoxLines(form_->Pane3()),
             (QStringList{QStringLiteral("A@Example.com"), QStringLiteral("b@example.de")}));
    form_->Memo4->setPlainText(QStringLiteral("  \n\t \n"));
    ModalAnswerer none;
    QTest::mouseClick(form_->Button6, Qt::LeftButton);
    QVERIFY(!none.answered());
    QCOMPARE(BoxLines(form_->Pane3()).size(), 2);
  }

  void exportWritesExactlyTheBoxOrTheSelection() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    const QString out = files_->filePath(QStringLiteral("out.txt"));
    QString title;
    auto exportTo = [&](const QString& path) -> QByteArray {
      FileDialogAnswerer answer(path);
      QTest::mouseClick(form_->Button7, Qt::LeftButton);
      title = answer.title();
      return ReadAll(path);
    };
    // Nothing selected: the text as the box holds it.
    QCOMPARE(exportTo(out), QByteArray("first@example.com\r\nsecond@example.com\r\n"));
    QCOMPARE(title, QStringLiteral("Export Emails to File"));
    // Everything selected: the text and one more line break.
    QTest::mouseClick(form_->Button11, Qt::LeftButton);
    QCOMPARE(form_->Button11->text(), QStringLiteral("UnSelect All"));
    QCOMPARE(exportTo(out), QByteArray("first@example.com\r\nsecond@example.com\r\n\r\n"));
    // A few characters: exactly those and a line break; a name without extension gets ".txt".
    form_->Memo1->SetSelection(1, 3);
    exportTo(files_->filePath(QStringLiteral("part")));
    QCOMPARE(ReadAll(files_->filePath(QStringLiteral("part.txt"))), QByteArray("irs\r\n"));
  }

  void exportThatCannotBeWrittenIsReported() {
    ScanFile(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    const QString target = files_->filePath(QStringLiteral("no-such-folder/out.txt"));
    FileDialogAnswerer dialog(target);
    ModalAnswerer warning;
    QTest::mouseClick(form_->Button7, Qt::LeftButton);
    QTRY_VERIFY(warning.answered());
    QVERIFY2(warning.text().contains(target), qPrintable(warning.text()));
    QCOMPARE(warning.icon(), QMessageBox::Warning);
  }

  // An export too large to be written at once is written beside the window's work: the file
  // ends up exact and whole whatever the user does meanwhile, and it replaces the old file only
  // when complete; one that fails is reported as before and leaves the old file as it was.
  void largeExportEndsWholeWhateverHappensMeanwhile_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << QStringLiteral("nothing");
    QTest::newRow("Clear") << QStringLiteral("clear");
    QTest::newRow("a new scan of the page") << QStringLiteral("scan");
    QTest::newRow("a second export to the same file") << QStringLiteral("export");
    QTest::newRow("closing the window") << QStringLiteral("close");
    QTest::newRow("a folder that does not exist") << QStringLiteral("fail");
  }
  void largeExportEndsWholeWhateverHappensMeanwhile() {
    QFETCH(QString, meanwhile);
    for (int i = 0; i < 60000; ++i) {
      form_->Pane1().AppendNew("user" + std::to_string(i) + "@example.com");
    }
    form_->Pane1().RefreshPaneButtons();
    QVERIFY(form_->Memo1->Size() > tessarine::ExportWriter::kInPlaceBytes);
    QByteArray expected = form_->Pane1().Text().toUtf8();
    const QString path = meanwhile == QLatin1String("fail")
                             ? files_->filePath(QStringLiteral("no-such-folder/out.txt"))
                             : files_->filePath(QStringLiteral("out.txt"));
    const QByteArray old("old@example.com\r\n");
    WriteAll(files_->filePath(QStringLiteral("out.txt")), old);
    {
      FileDialogAnswerer answer(path);
      ModalAnswerer warning;
      QTest::mouseClick(form_->Button7, Qt::LeftButton);
      if (meanwhile == QLatin1String("fail")) {
        QTRY_VERIFY(warning.answered());
        QVERIFY2(warning.text().contains(path), qPrintable(warning.text()));
        QCOMPARE(warning.icon(), QMessageBox::Warning);
        QCOMPARE(ReadAll(files_->filePath(QStringLiteral("out.txt"))), old);
        return;
      }
    }
    // While it is written the file is the old one or the new one, never a part of it.
    const QByteArray now = ReadAll(path);
    QVERIFY(now == old || now == expected);
    if (meanwhile == QLatin1String("clear")) {
      QTest::mouseClick(form_->Button10, Qt::LeftButton);
      QCOMPARE(form_->Memo1->Size(), 0);
    } else if (meanwhile == QLatin1String("scan")) {
      ScanFile(FilePath(QStringLiteral("one.txt"), "late@example.com"));
      QCOMPARE(BoxLines(form_->Pane1()), QStringList{QStringLiteral("late@example.com")});
    } else if (meanwhile == QLatin1String("export")) {
      // Written after the first, even though it is small enough to be written at once.
      form_->Memo1->SetSelection(4, 1);
      FileDialogAnswerer answer(path);
      QTest::mouseClick(form_->Button7, Qt::LeftButton);
      expected = "0\r\n";
    } else if (meanwhile == QLatin1String("close")) {
      // The window's end waits for the file.
      form_.reset();
      QCOMPARE(ReadAll(path), expected);
      return;
    }
    QTRY_VERIFY(!form_->Exports().Busy());
    QCOMPARE(ReadAll(path), expected);
  }

  void clipboardTakesTheSelectionOrTheWholeText() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    QTest::mouseClick(form_->Button9, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("first@example.com\r\nsecond@example.com\r\n"));
    form_->Memo1->SetSelection(6, 18);
    QTest::mouseClick(form_->Button9, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("example.com\r\nsecon"));
  }

  void selectAllTogglesAndClearResets() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    QTest::mouseClick(form_->Button11, Qt::LeftButton);
    QCOMPARE(form_->Pane1().SelectedText(), form_->Pane1().Text());
    QTest::mouseClick(form_->Button11, Qt::LeftButton);
    QCOMPARE(form_->Button11->text(), QStringLiteral("Select All"));
    QVERIFY(form_->Pane1().SelectedText().isEmpty());
    // The caption follows the selection, not itself.
    QTest::mouseClick(form_->Button11, Qt::LeftButton);
    form_->Memo1->SetSelection(2, 0);
    QTest::mouseClick(form_->Button11, Qt::LeftButton);
    QCOMPARE(form_->Button11->text(), QStringLiteral("UnSelect All"));
    QTest::mouseClick(form_->Button10, Qt::LeftButton);
    QVERIFY(form_->Memo1->Text().isEmpty());
    QCOMPARE(form_->Button11->text(), QStringLiteral("Select All"));
    for (QPushButton* button : {form_->Button11, form_->Button7, form_->Button9, form_->Button10}) {
      QVERIFY(!button->isEnabled());
    }
    // A cleared box forgets its addresses: the same ones are found again.
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com"));
    QCOMPARE(BoxLines(form_->Pane1()).size(), 1);
  }

  void showingATabBringsItsPaneInStep() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    QTest::mouseClick(form_->Button11, Qt::LeftButton);
    form_->PageControl1->setCurrentIndex(2);
    // An empty box: its buttons are disabled and its caption stays.
    for (QPushButton* button :
         {form_->Button19, form_->Button16, form_->Button17, form_->Button18}) {
      QVERIFY(!button->isEnabled());
    }
    form_->Button11->setText(QStringLiteral("Select All"));
    form_->PageControl1->setCurrentIndex(0);
    QCOMPARE(form_->Button11->text(), QStringLiteral("UnSelect All"));
    // Scan Folders shown while no folder scan runs: its Stop is disabled.
    form_->Button5->setEnabled(true);
    form_->PageControl1->setCurrentIndex(1);
    QVERIFY(!form_->Button5->isEnabled());
  }

  void closingDuringAScanEndsIt() {
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += "late" + QByteArray::number(i) + "@example.com\n";
    QTimer::singleShot(0, form_.get(), [this] { form_->close(); });
    form_->Edit1->setText(FilePath(QStringLiteral("big.txt"), text));
    ModalAnswerer answer;
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(form_->State().closing);
    QVERIFY(!answer.answered());  // no finish message for a closed window
    QVERIFY(form_->Pane1().LineCount() < 200000);
  }

  void pickerFillsThePath() {
    const QString path = FilePath(QStringLiteral("picked.txt"), "x");
    FileDialogAnswerer answer(path);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(answer.title(), QStringLiteral("Select File to Scan"));
    QCOMPARE(form_->Edit1->text(), path);
    QVERIFY(form_->Memo1->Text().isEmpty());  // picking does not scan
  }
};

QTEST_MAIN(ScanPagesTest)
#include "ScanPagesTest.moc"
