// Scan File and Scan Text through the real window, and the result panes' commands: what the
// box holds, what an export writes byte for byte, what reaches the clipboard, and the buttons.
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "read/PictureTextProcess.h"
#include "tests/support/WindowTest.h"
#include "ui/ExportWriter.h"
#include "ui/FileScanPage.h"
#include "ui/FolderScanPage.h"
#include "ui/MainWindow.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "ui/TextScanPage.h"
#include "ui/UiPump.h"

using tessarine::MainWindow;
using tessarine::ResultPane;
using tessarine::testing::BoxLines;
using tessarine::testing::FileDialogAnswerer;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::PaneButtons;
using tessarine::testing::PrivateConfig;
using tessarine::testing::ReadAll;
using tessarine::testing::Utf16;
using tessarine::testing::WriteAll;
using tessarine::testing::WriteTestTldLists;

// Drives the scan pages of a real main window by clicking their buttons, then checks the result
// box, exported files, the clipboard, messages and button states. A scan runs inside the click
// that starts it and handles events meanwhile, so whatever must answer a dialog or interfere with
// the scan is set up before the click: answerer objects for modal windows, zero timers for a stop,
// a close or a second scan. Each test has its own configuration, temporary folder and window,
// which have to be made in that order and destroyed in the reverse one.
class ScanPagesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<MainWindow> form_;

  // The pages belong to the window, so these references are good only while form_ is set; after
  // form_.reset() none of the three may be called.
  tessarine::FileScanPage& FilePage() const { return form_->fileScanPage(); }
  tessarine::FolderScanPage& FolderPage() const { return form_->folderScanPage(); }
  tessarine::TextScanPage& TextPage() const { return form_->textScanPage(); }
  // Writes the content under the test's own folder and returns the full path. The same name used
  // twice in a test means the same file with new content.
  QString FilePath(const QString& name, const QByteArray& content) {
    const QString path = files_->filePath(name);
    WriteAll(path, content);
    return path;
  }
  // A PNG of large black sans-serif text on white.
  static QByteArray TextPicture(const QString& text) {
    QImage image(1400, 200, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
      // The painter lives in its own block so that it has finished with the image before the image
      // is saved.
      QPainter painter(&image);
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(48);
      painter.setFont(font);
      painter.setPen(Qt::black);
      // The point is the left end of the text's baseline, not its top corner.
      painter.drawText(40, 110, text);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
  }
  // Runs Scan File on the path and answers the finish message; returns its text.
  QString ScanFile(const QString& path) {
    FilePage().pathEdit()->setText(path);
    ModalAnswerer answer;
    QTest::mouseClick(FilePage().scanButton(), Qt::LeftButton);
    return answer.answered() ? answer.text() : QString();
  }

 private slots:

  void init() {
    // Comes before the window so that the window is built with this configuration in place and not
    // with another one.
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    const QString data = files_->filePath(QStringLiteral("data")) + QLatin1Char('/');
    // The lists have to be written before the window is built, as it is given their folder in its
    // constructor.
    WriteTestTldLists(data);
    form_ = std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")}, nullptr, data);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    // The window goes first: an export may still be running, and its end waits for the file, which
    // needs the temporary folder to be there.
    form_.reset();
    files_.reset();
    config_.reset();
  }

  void fileScanDecodesEachEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    // The third address repeats the first in capitals. Only one of them is expected, in the
    // spelling met first.
    const QString text =
        QStringLiteral("Ann <ann@example.com>\r\nbob@example.org; ANN@EXAMPLE.COM\n");
    const QStringList both{QStringLiteral("ann@example.com"), QStringLiteral("bob@example.org")};
    QTest::newRow("UTF-8 without signature") << text.toUtf8() << both;
    QTest::newRow("UTF-8 with signature") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << both;
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + Utf16(text, false) << both;
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + Utf16(text, true) << both;
    // Without the signature the bytes are taken as they come: "A" is followed by a zero byte,
    // which ends the text after one letter.
    QTest::newRow("UTF-16 LE without signature ends at its first zero byte")
        << Utf16(text, false) << QStringList();
    // The one bad byte comes after both addresses, and still neither is listed: the signature
    // promises UTF-8, and the text is taken whole or not at all.
    QTest::newRow("UTF-8 signature with an ill-formed byte gives nothing")
        << QByteArray("\xEF\xBB\xBF") + text.toUtf8() + "\xFF" << QStringList();
    // The zero byte is added as an array of its own, since a string literal would be cut off at
    // it.
    QTest::newRow("zero byte ends the text")
        << QByteArray("ann@example.com ") + QByteArray(1, '\0') + "bob@example.org"
        << QStringList{QStringLiteral("ann@example.com")};
    // The last address has no line break after it, so this row also covers an address ended by the
    // end of the file.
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
    // Blanks and a tab around the path must be removed before the file is looked up.
    const QString message = ScanFile(QStringLiteral("  ") + path + QStringLiteral(" \t"));
    QCOMPARE(BoxLines(FilePage().pane()), expected);
    QCOMPARE(message,
             QStringLiteral("Scan finished. %1 email(s) were found.").arg(expected.size()));
    // The box ends every line with CR LF, the last one too; without results it is empty and has no
    // lone break.
    QCOMPARE(FilePage().pane().Text(),
             expected.isEmpty() ? QString() : expected.join(QStringLiteral("\r\n")) + "\r\n");
    // The pane's buttons act on the results, so they are enabled exactly when there are some.
    const bool any = !expected.isEmpty();
    for (QPushButton* button : PaneButtons(FilePage())) {
      QCOMPARE(button->isEnabled(), any);
    }
    QVERIFY(FilePage().scanButton()->isEnabled());
    QVERIFY(!FilePage().stopButton()->isEnabled());
    // Back to a normal range; while a scan runs the maximum is 0, which makes the bar a busy
    // indicator.
    QCOMPARE(FilePage().progressBar()->maximum(), 100);
  }

  void fileScanLooksInsideDocumentsWhenTicked_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("off: the raw text, as before")
        << false
        << QStringList{QStringLiteral("3Dqp.user@example.com"), QStringLiteral("lit@example.org")};
    // Decoded, "=3D" becomes "=", which does not belong to an address, and "=" followed by a line
    // break vanishes, so "sp" and "lit" join to "split".
    QTest::newRow("on: the decoded mail")
        << true
        << QStringList{QStringLiteral("qp.user@example.com"),
                       QStringLiteral("long.address.split@example.org")};
  }
  void fileScanLooksInsideDocumentsWhenTicked() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, expected);
    form_->settingsPage().readDocumentsBox()->setChecked(ticked);
    ScanFile(FilePath(QStringLiteral("letter.eml"),
                      "Subject: hi\r\nMIME-Version: 1.0\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                      "x=3Dqp.user@example.com long.address.sp=\r\nlit@example.org\r\n"));
    QCOMPARE(BoxLines(FilePage().pane()), expected);
  }

  // Text in pictures is read only with both options on; the picture option alone does nothing.
  void fileScanReadsTextInPicturesWhenBothOptionsAreTicked_data() {
    QTest::addColumn<bool>("documents");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<bool>("found");
    QTest::newRow("both") << true << true << true;
    QTest::newRow("documents only") << true << false << false;
    QTest::newRow("pictures only") << false << true << false;
  }
  void fileScanReadsTextInPicturesWhenBothOptionsAreTicked() {
    QFETCH(bool, documents);
    QFETCH(bool, pictures);
    QFETCH(bool, found);
    // The build supplies the path of the program that reads the pictures.
    tessarine::SetPictureTextProgram(TESSARINE_OCR);
    form_->settingsPage().readDocumentsBox()->setChecked(documents);
    // Ticking by code works even on a disabled box. That is how the last row gets the picture
    // option on while the document option is off.
    form_->settingsPage().readPicturesBox()->setChecked(pictures);
    QCOMPARE(form_->settingsPage().readPicturesBox()->isEnabled(), documents);
    ScanFile(FilePath(QStringLiteral("card.png"),
                      TextPicture(QStringLiteral("Write to anna.berg@example.com"))));
    // Asks only for this address, so other things read from the picture would not matter.
    QCOMPARE(BoxLines(FilePage().pane()).contains(QStringLiteral("anna.berg@example.com")), found);
  }

  // Language data that is not there is named in the finish message, once per run.
  void missingLanguageDataIsNamedInTheFinishMessageOnce() {
    QTemporaryDir noData;
    // An empty folder stands in for the language data, so none can be found there. The program is
    // set after the variable, and set again once the variable is gone, so that later tests do not
    // go on with the setup made here.
    qputenv("TESSDATA_PREFIX", noData.path().toLocal8Bit());
    tessarine::SetPictureTextProgram(TESSARINE_OCR);
    form_->settingsPage().readDocumentsBox()->setChecked(true);
    form_->settingsPage().readPicturesBox()->setChecked(true);
    const QString path = FilePath(QStringLiteral("card.png"),
                                  TextPicture(QStringLiteral("Write to anna.berg@example.com")));
    const QString first = ScanFile(path);
    const QString second = ScanFile(path);
    // Undone before the first check, because a failing QVERIFY2 or QCOMPARE returns from the
    // function at once and would leave the variable set for the tests that follow.
    qunsetenv("TESSDATA_PREFIX");
    tessarine::SetPictureTextProgram(TESSARINE_OCR);
    QVERIFY2(first.startsWith(QStringLiteral("Scan finished. 0 email(s) were found.\n")),
             qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral(
                 "Text in pictures could not be read in \"eng\": its language data is missing.")),
             qPrintable(first));
    // The same picture fails in the same way, but the note has already been given in this run.
    QCOMPARE(second, QStringLiteral("Scan finished. 0 email(s) were found."));
  }

  void missingFileOrFolderWarnsAndKeepsTheResults_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/file.txt");
    QTest::newRow("folder") << QStringLiteral("/tmp");
    QTest::newRow("empty") << QString();
  }
  void missingFileOrFolderWarnsAndKeepsTheResults() {
    QFETCH(QString, path);
    // A good scan first, so that there are results which the failed one could lose.
    ScanFile(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    QCOMPARE(BoxLines(FilePage().pane()).size(), 1);
    FilePage().pathEdit()->setText(path);
    ModalAnswerer answer;
    QTest::mouseClick(FilePage().scanButton(), Qt::LeftButton);
    QVERIFY(answer.answered());
    // A folder and an empty path get the same words as a missing file.
    QCOMPARE(answer.text(), QStringLiteral("File does not exist!"));
    QCOMPARE(answer.title(), QStringLiteral("Tessarine"));
    QCOMPARE(answer.icon(), QMessageBox::Warning);
    QCOMPARE(BoxLines(FilePage().pane()).size(), 1);
    QVERIFY(FilePage().scanButton()->isEnabled());
  }

  void finishMessageCanBeSwitchedOff() {
    form_->settingsPage().finishMessageBox()->setChecked(false);
    FilePage().pathEdit()->setText(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    ModalAnswerer answer;
    QTest::mouseClick(FilePage().scanButton(), Qt::LeftButton);
    QVERIFY(!answer.answered());  // a message box would have been shown inside the click
    QCOMPARE(BoxLines(FilePage().pane()).size(), 1);
  }

  void scanningTwiceListsEachAddressOnce() {
    const QString path = FilePath(QStringLiteral("twice.txt"), "x@example.com y@example.com");
    ScanFile(path);
    ScanFile(path);
    // The second scan must neither add the addresses again nor leave the box empty because they
    // were seen before.
    QCOMPARE(BoxLines(FilePage().pane()),
             (QStringList{QStringLiteral("x@example.com"), QStringLiteral("y@example.com")}));
  }

  void stopKeepsWhatWasFound() {
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += "user" + QByteArray::number(i) + "@example.com\n";
    const QString path = FilePath(QStringLiteral("big.txt"), text);
    // Pressed as soon as the running scan lets the window handle events.
    QTimer::singleShot(0, FilePage().stopButton(), [this] {
      QVERIFY(FilePage().stopButton()->isEnabled());
      QVERIFY(!FilePage().scanButton()->isEnabled());
      QCOMPARE(FilePage().progressBar()->maximum(), 0);
      QTest::mouseClick(FilePage().stopButton(), Qt::LeftButton);
    });
    const QString message = ScanFile(path);
    const int found = BoxLines(FilePage().pane()).size();
    // Fewer than all lines shows that the stop took effect; the message must then give the number
    // kept, not the number in the file.
    QVERIFY(found < 200000);
    QCOMPARE(message, QStringLiteral("Scan finished. %1 email(s) were found.").arg(found));
    QVERIFY(FilePage().scanButton()->isEnabled());
    QVERIFY(!FilePage().stopButton()->isEnabled());
  }

  void scanOnAnotherTabRunsNestedToItsEnd() {
    // Two scans end here, one inside the other. With the messages on, each would open a modal box
    // that something has to answer.
    form_->settingsPage().finishMessageBox()->setChecked(false);
    QByteArray text;
    for (int i = 0; i < 100000; ++i) text += "file" + QByteArray::number(i) + "@example.com\n";
    TextPage().textInput()->setPlainText(QStringLiteral("text1@example.org and text2@example.org"));
    bool innerDone = false;
    // Stays -1 if the timer never fires, which alone would pass the comparison below; innerDone is
    // checked first for that reason.
    int outerLinesWhenInnerEnded = -1;
    QTimer::singleShot(0, TextPage().scanButton(), [&] {
      // Page 2 is Scan Text. The click runs the inner scan to its end while the outer one waits
      // further down the same call stack.
      form_->pages()->setCurrentIndex(2);
      QTest::mouseClick(TextPage().scanButton(), Qt::LeftButton);
      innerDone = true;
      outerLinesWhenInnerEnded = FilePage().pane().LineCount();
    });
    FilePage().pathEdit()->setText(FilePath(QStringLiteral("outer.txt"), text));
    QTest::mouseClick(FilePage().scanButton(), Qt::LeftButton);
    QVERIFY(innerDone);
    QVERIFY(outerLinesWhenInnerEnded < 100000);  // the outer scan was still running
    QCOMPARE(BoxLines(TextPage().pane()), (QStringList{QStringLiteral("text1@example.org"),
                                                       QStringLiteral("text2@example.org")}));
    // The outer scan goes on after the interruption and loses nothing.
    QCOMPARE(BoxLines(FilePage().pane()).size(), 100000);
    QVERIFY(FilePage().scanButton()->isEnabled());
    QVERIFY(TextPage().scanButton()->isEnabled());
  }

  void textScanFindsAndIgnoresBlankInput() {
    // The second spelling differs only in case and is dropped, and the full stop at the end is not
    // part of the last address, so two are found.
    TextPage().textInput()->setPlainText(
        QStringLiteral("Mail A@Example.com, a@example.com or b@example.de."));
    {
      ModalAnswerer answer;
      QTest::mouseClick(TextPage().scanButton(), Qt::LeftButton);
      QCOMPARE(answer.text(), QStringLiteral("Scan finished. 2 email(s) were found."));
    }
    QCOMPARE(BoxLines(TextPage().pane()),
             (QStringList{QStringLiteral("A@Example.com"), QStringLiteral("b@example.de")}));
    TextPage().textInput()->setPlainText(QStringLiteral("  \n\t \n"));
    ModalAnswerer none;
    QTest::mouseClick(TextPage().scanButton(), Qt::LeftButton);
    QVERIFY(!none.answered());
    // Blank input does not count as a scan: no message appears and the two earlier results stay.
    QCOMPARE(BoxLines(TextPage().pane()).size(), 2);
  }

  void exportWritesExactlyTheBoxOrTheSelection() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    const QString out = files_->filePath(QStringLiteral("out.txt"));
    QString title;
    // Sets up the answer to the file dialog, clicks Export and reads the file straight after,
    // which works because so small a text is written before the click returns. It also stores the
    // dialog's title in the outer variable.
    auto exportTo = [&](const QString& path) -> QByteArray {
      FileDialogAnswerer answer(path);
      QTest::mouseClick(FilePage().exportButton(), Qt::LeftButton);
      title = answer.title();
      return ReadAll(path);
    };
    // Nothing selected: the text as the box holds it.
    QCOMPARE(exportTo(out), QByteArray("first@example.com\r\nsecond@example.com\r\n"));
    QCOMPARE(title, QStringLiteral("Export Emails to File"));
    // Everything selected: the text and one more line break.
    QTest::mouseClick(FilePage().selectAllButton(), Qt::LeftButton);
    QCOMPARE(FilePage().selectAllButton()->text(), QStringLiteral("UnSelect All"));
    // A selection is always followed by a line break, even if it ends with one, so selecting
    // everything gives one CR LF more than selecting nothing.
    QCOMPARE(exportTo(out), QByteArray("first@example.com\r\nsecond@example.com\r\n\r\n"));
    // A few characters: exactly those and a line break; a name without extension gets ".txt".
    FilePage().resultBox()->SetSelection(1, 3);
    // The returned bytes are ignored here, because the file is not written under the name given
    // but under "part.txt".
    exportTo(files_->filePath(QStringLiteral("part")));
    QCOMPARE(ReadAll(files_->filePath(QStringLiteral("part.txt"))), QByteArray("irs\r\n"));
  }

  // The dialog opens in the folder last exported to, else the documents folder, else home: each
  // only while it can be written, and never the working folder a launcher may have set.
  void exportDialogOpensWhereTheUserCanWrite() {
    // The documents and home folders are found through HOME, so it is pointed at the test's own
    // tree. It and the working folder belong to the whole process and are put back at the end.
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    const QString home = files_->filePath(QStringLiteral("home"));
    const QString documents = home + QStringLiteral("/Documents");
    const QString other = files_->filePath(QStringLiteral("other"));
    const QString launcher = files_->filePath(QStringLiteral("launcher"));
    for (const QString& folder : {documents, other, launcher}) QVERIFY(QDir().mkpath(folder));
    qputenv("HOME", home.toUtf8());
    // This folder exists and can be written, so a dialog that fell back to the working folder
    // would open here and be noticed.
    QDir::setCurrent(launcher);
    ScanFile(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    const QString elsewhere = files_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    struct Step {
      const char* what;
      std::function<void()> before;
      QString folder;  // where the dialog opens
      QString name;    // the name it opens with
      QString answer;  // the file the user then chooses
    };
    const QString out = QStringLiteral("/out.txt");
    // Each step builds on the one before, as the answer decides which folder is remembered. The
    // first goes to "other", so the second opens there; the third removes it, opens in the
    // documents folder and answers with "elsewhere"; the fourth removes both and is left with
    // home. The file name is kept even when its folder is gone.
    const Step steps[] = {
        {"first export", [] {}, documents, QString(), other + out},
        {"after an export elsewhere", [] {}, other, QStringLiteral("out.txt"), other + out},
        {"that folder gone", [&] { QDir(other).removeRecursively(); }, documents,
         QStringLiteral("out.txt"), elsewhere + out},
        {"that one and the documents folder gone",
         [&] {
           QDir(elsewhere).removeRecursively();
           QDir(documents).removeRecursively();
         },
         home, QStringLiteral("out.txt"), home + out},
    };
    QStringList failures;
    for (const Step& step : steps) {
      step.before();
      FileDialogAnswerer answer(step.answer);
      QTest::mouseClick(FilePage().exportButton(), Qt::LeftButton);
      // Mismatches are collected and checked only after the environment is restored, and one run
      // then shows every step that went wrong.
      if (answer.openedIn() != step.folder || answer.openedWithName() != step.name) {
        failures << QStringLiteral("%1: %2 \"%3\"")
                        .arg(QLatin1String(step.what), answer.openedIn(), answer.openedWithName());
      }
      QVERIFY2(QFile::exists(step.answer), step.what);
    }
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
  }

  void exportStartFolderIsWritable_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("taken");
    QTest::newRow("none yet") << QString() << false;
    // WRITABLE and FILE are placeholders: the data function runs before init() has made the
    // temporary folder, so the real paths can only be filled in by the test itself.
    QTest::newRow("a writable folder") << QStringLiteral("WRITABLE") << true;
    QTest::newRow("a missing folder") << QStringLiteral("/no/such/folder") << false;
    QTest::newRow("a file") << QStringLiteral("FILE") << false;
  }
  void exportStartFolderIsWritable() {
    QFETCH(QString, last);
    QFETCH(bool, taken);
    last.replace(QStringLiteral("WRITABLE"), files_->path());
    last.replace(QStringLiteral("FILE"), FilePath(QStringLiteral("a-file"), "x"));
    const QString folder = tessarine::ExportStartFolder(last);
    // Whatever the last folder was, the result must be usable. The second check then tells whether
    // the last folder itself was taken; for an empty one it cannot be, since the result is a real
    // folder.
    QVERIFY2(QFileInfo(folder).isDir() && QFileInfo(folder).isWritable(), qPrintable(folder));
    QCOMPARE(folder == last, taken);
  }

  void exportThatCannotBeWrittenIsReported() {
    ScanFile(FilePath(QStringLiteral("one.txt"), "ann@example.com"));
    const QString target = files_->filePath(QStringLiteral("no-such-folder/out.txt"));
    // Two windows follow one click, the file dialog and then the warning, and each needs its own
    // answerer before the click.
    FileDialogAnswerer dialog(target);
    ModalAnswerer warning;
    QTest::mouseClick(FilePage().exportButton(), Qt::LeftButton);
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
      // Puts the lines straight into the pane, without a file or a scan. They come to 1368890
      // bytes, and the check below makes sure that this is still above the limit for writing at
      // once.
      FilePage().pane().AppendNew("user" + std::to_string(i) + "@example.com");
    }
    // No scan ran that would have enabled the buttons, and a disabled Export button would ignore
    // the click.
    FilePage().pane().RefreshButtons();
    QVERIFY(FilePage().resultBox()->Size() > tessarine::ExportWriter::kInPlaceBytes);
    // Taken before anything is cleared or scanned, since the file must show the text as it was at
    // the moment of the click.
    QByteArray expected = FilePage().pane().Text().toUtf8();
    const QString path = meanwhile == QLatin1String("fail")
                             ? files_->filePath(QStringLiteral("no-such-folder/out.txt"))
                             : files_->filePath(QStringLiteral("out.txt"));
    const QByteArray old("old@example.com\r\n");
    WriteAll(files_->filePath(QStringLiteral("out.txt")), old);
    {
      FileDialogAnswerer answer(path);
      ModalAnswerer warning;
      QTest::mouseClick(FilePage().exportButton(), Qt::LeftButton);
      if (meanwhile == QLatin1String("fail")) {
        QTRY_VERIFY(warning.answered());
        QVERIFY2(warning.text().contains(path), qPrintable(warning.text()));
        QCOMPARE(warning.icon(), QMessageBox::Warning);
        // The old file lies in another folder than the failed target here, and must be left
        // untouched.
        QCOMPARE(ReadAll(files_->filePath(QStringLiteral("out.txt"))), old);
        return;
      }
    }
    // While it is written the file is the old one or the new one, never a part of it.
    const QByteArray now = ReadAll(path);
    QVERIFY(now == old || now == expected);
    if (meanwhile == QLatin1String("clear")) {
      // The box is emptied at once, without waiting for the export, which still has to write the
      // text from before.
      QTest::mouseClick(FilePage().clearButton(), Qt::LeftButton);
      QCOMPARE(FilePage().resultBox()->Size(), 0);
    } else if (meanwhile == QLatin1String("scan")) {
      ScanFile(FilePath(QStringLiteral("one.txt"), "late@example.com"));
      QCOMPARE(BoxLines(FilePage().pane()), QStringList{QStringLiteral("late@example.com")});
    } else if (meanwhile == QLatin1String("export")) {
      // Written after the first, even though it is small enough to be written at once.
      FilePage().resultBox()->SetSelection(4, 1);
      FileDialogAnswerer answer(path);
      QTest::mouseClick(FilePage().exportButton(), Qt::LeftButton);
      expected = "0\r\n";
    } else if (meanwhile == QLatin1String("close")) {
      // The window's end waits for the file.
      form_.reset();
      QCOMPARE(ReadAll(path), expected);
      return;
    }
    // The other cases wait until no export is left, so that a second one has also finished before
    // the file is compared.
    QTRY_VERIFY(!form_->exports().Busy());
    QCOMPARE(ReadAll(path), expected);
  }

  void clipboardTakesTheSelectionOrTheWholeText() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    QTest::mouseClick(FilePage().clipboardButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("first@example.com\r\nsecond@example.com\r\n"));
    // Characters 6 to 23: the 11 of "example.com", CR, LF and the 5 of "secon". Unlike an export,
    // a copied selection gets no line break added.
    FilePage().resultBox()->SetSelection(6, 18);
    QTest::mouseClick(FilePage().clipboardButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("example.com\r\nsecon"));
  }

  void selectAllTogglesAndClearResets() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    QTest::mouseClick(FilePage().selectAllButton(), Qt::LeftButton);
    QCOMPARE(FilePage().pane().SelectedText(), FilePage().pane().Text());
    QTest::mouseClick(FilePage().selectAllButton(), Qt::LeftButton);
    QCOMPARE(FilePage().selectAllButton()->text(), QStringLiteral("Select All"));
    QVERIFY(FilePage().pane().SelectedText().isEmpty());
    // The caption follows the selection, not itself.
    QTest::mouseClick(FilePage().selectAllButton(), Qt::LeftButton);
    // Drops the selection behind the button's back. The next click finds nothing selected and must
    // select everything; a button that went by its old caption would unselect instead.
    FilePage().resultBox()->SetSelection(2, 0);
    QTest::mouseClick(FilePage().selectAllButton(), Qt::LeftButton);
    QCOMPARE(FilePage().selectAllButton()->text(), QStringLiteral("UnSelect All"));
    QTest::mouseClick(FilePage().clearButton(), Qt::LeftButton);
    QVERIFY(FilePage().resultBox()->Text().isEmpty());
    QCOMPARE(FilePage().selectAllButton()->text(), QStringLiteral("Select All"));
    for (QPushButton* button : PaneButtons(FilePage())) {
      QVERIFY(!button->isEnabled());
    }
    // A cleared box forgets its addresses: the same ones are found again.
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com"));
    QCOMPARE(BoxLines(FilePage().pane()).size(), 1);
  }

  void showingATabBringsItsPaneInStep() {
    ScanFile(FilePath(QStringLiteral("two.txt"), "first@example.com second@example.com"));
    QTest::mouseClick(FilePage().selectAllButton(), Qt::LeftButton);
    // Page 2 is Scan Text, 0 Scan File and 1 Scan Folders. Leaving page 0 is also needed for the
    // check below, since setting the current index again would not count as showing the tab.
    form_->pages()->setCurrentIndex(2);
    // An empty box: its buttons are disabled and its caption stays.
    for (QPushButton* button : PaneButtons(TextPage())) {
      QVERIFY(!button->isEnabled());
    }
    // Made wrong on purpose: everything is still selected, so showing the tab has to put the
    // caption right from the selection.
    FilePage().selectAllButton()->setText(QStringLiteral("Select All"));
    form_->pages()->setCurrentIndex(0);
    QCOMPARE(FilePage().selectAllButton()->text(), QStringLiteral("UnSelect All"));
    // Scan Folders shown while no folder scan runs: its Stop is disabled.
    FolderPage().stopButton()->setEnabled(true);
    form_->pages()->setCurrentIndex(1);
    QVERIFY(!FolderPage().stopButton()->isEnabled());
  }

  void closingDuringAScanEndsIt() {
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += "late" + QByteArray::number(i) + "@example.com\n";
    // Closes the window from inside the running scan. Closing does not delete it, as form_ owns
    // it, so its state can still be read after the click.
    QTimer::singleShot(0, form_.get(), [this] { form_->close(); });
    FilePage().pathEdit()->setText(FilePath(QStringLiteral("big.txt"), text));
    ModalAnswerer answer;
    QTest::mouseClick(FilePage().scanButton(), Qt::LeftButton);
    QVERIFY(form_->scanState().closing);
    QVERIFY(!answer.answered());  // no finish message for a closed window
    QVERIFY(FilePage().pane().LineCount() < 200000);
  }

  // The status lines of Scan File and Scan Text: named for screen readers; while Scan File runs,
  // the addresses so far and the file being read; empty once a scan has ended, unless the file
  // was a document read as plain text, when the line names the option that reads it.
  void statusLinesOfFileAndTextScans() {
    QLabel* fileStatus = FilePage().statusLine();
    // The full text of a status line is read from its accessible description in the checks below.
    QLabel* textStatus = TextPage().statusLine();
    QCOMPARE(fileStatus->accessibleName(), QStringLiteral("Scan File status"));
    QCOMPARE(textStatus->accessibleName(), QStringLiteral("Scan Text status"));
    QCOMPARE(fileStatus->text(), QString());

    QByteArray many;
    for (int i = 0; i < 100000; ++i) many += "user" + QByteArray::number(i) + "@example.com\n";
    const QString big = FilePath(QStringLiteral("big.txt"), many);
    QStringList seen;
    QTimer watch;
    watch.setInterval(0);
    // Fires whenever the scan lets events through. The Stop button is enabled only while the scan
    // runs, so lines from before it or from the time of the finish message are not collected.
    connect(&watch, &QTimer::timeout, this, [&] {
      if (FilePage().stopButton()->isEnabled()) seen << fileStatus->accessibleDescription();
    });
    watch.start();
    QCOMPARE(ScanFile(big), QStringLiteral("Scan finished. 100000 email(s) were found."));
    watch.stop();
    QVERIFY(!seen.isEmpty());
    // The first group is the plural ending, so the file is group 2. It must be the whole path, not
    // a shortened one.
    const QRegularExpression running(QStringLiteral("^\\d+ address(es)? found, reading (.*)$"));
    for (const QString& line : seen) {
      const QRegularExpressionMatch match = running.match(line);
      QVERIFY2(match.hasMatch(), qPrintable(line));
      QCOMPARE(match.captured(2), big);
    }
    QCOMPARE(fileStatus->accessibleDescription(), QString());

    QCheckBox* option = form_->settingsPage().readDocumentsBox();
    option->setChecked(false);
    // The content starts like a PDF but holds its address as plain text, so it can be found even
    // with the option off.
    const QString pdf =
        FilePath(QStringLiteral("scan.pdf"), "%PDF-1.4\nwrite to pdf@example.com\n");
    QCOMPARE(ScanFile(pdf), QStringLiteral("Scan finished. 1 email(s) were found."));
    const QString hint = fileStatus->accessibleDescription();
    QVERIFY2(hint.startsWith(QStringLiteral("1 file was a document, mail or archive")),
             qPrintable(hint));
    // The hint quotes the option's caption as the settings page shows it, so the two must change
    // together.
    QVERIFY(hint.contains(QLatin1Char('"') + option->text() + QLatin1Char('"')));
    option->setChecked(true);
    // Only the status line matters this time: with the option on there is nothing to hint at,
    // whatever the scan finds.
    ScanFile(pdf);
    QCOMPARE(fileStatus->accessibleDescription(), QString());

    TextPage()
        .findChild<QPlainTextEdit*>(QStringLiteral("textInput"))
        ->setPlainText(QStringLiteral("text@example.com"));
    ModalAnswerer answer;
    QTest::mouseClick(TextPage().scanButton(), Qt::LeftButton);
    QCOMPARE(answer.text(), QStringLiteral("Scan finished. 1 email(s) were found."));
    QCOMPARE(textStatus->accessibleDescription(), QString());
  }

  void pickerFillsThePath() {
    const QString path = FilePath(QStringLiteral("picked.txt"), "x");
    FileDialogAnswerer answer(path);
    // The click returns after the dialog is answered, so the path can be checked at once.
    QTest::mouseClick(FilePage().browseButton(), Qt::LeftButton);
    QCOMPARE(answer.title(), QStringLiteral("Select File to Scan"));
    QCOMPARE(FilePage().pathEdit()->text(), path);
    QVERIFY(FilePage().resultBox()->Text().isEmpty());  // picking does not scan
  }
};

// Supplies main() with an application object for the widgets; the moc output is included below
// because the class is declared in this source file.
QTEST_MAIN(ScanPagesTest)
#include "ScanPagesTest.moc"
