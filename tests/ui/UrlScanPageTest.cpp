// Scan URLs through the real window, fetching from a real HTTP server on loopback (ports 80 and
// 443 of an address of the test's own): the list in each encoding with blank lines and a failed
// page, Stop and closing while a page is being fetched, the warning, the error box of a list
// that cannot be read, an empty list, and the file picker.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/LoopbackSite.h"
#include "tests/support/WindowTest.h"
#include "ui/MainWindow.h"
#include "ui/ResultPane.h"
#include "ui/SettingsPage.h"
#include "ui/UiPump.h"
#include "ui/UrlScanPage.h"

using tessarine::MainWindow;
using tessarine::testing::BoxLines;
using tessarine::testing::CanBindWebPorts;
using tessarine::testing::FileDialogAnswerer;
using tessarine::testing::LoopbackSite;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::NoProxies;
using tessarine::testing::PaneButtons;
using tessarine::testing::PrivateConfig;
using tessarine::testing::TricklingSite;
using tessarine::testing::Utf16;
using tessarine::testing::WriteAll;
using tessarine::testing::WriteTestTldLists;

namespace {

// Scans lists of URLs through the page of a real MainWindow and checks the addresses listed, the
// requests that reached the server, the box shown and the state of the controls. init() builds a
// new server, folder and window for each row, and the server's handler picks the page by the
// request target. Scan() types the path, clicks the button and returns when the scan is over, so a
// test that interrupts a scan must start its polling timer first. Most tests end with
// VerifyIdle(), since every way out of a scan has to restore the controls.
enum class Encoding { Utf8, Utf16LeSigned, Utf16BeSigned, Utf16LeUnsigned };

// Turns the list into the bytes of the file. With "h" as text, Utf16LeSigned gives FF FE 68 00,
// Utf16BeSigned gives FE FF 00 68, and Utf16LeUnsigned gives 68 00.
QByteArray Encode(const QString& text, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return text.toUtf8();
    case Encoding::Utf16LeSigned:
      return QByteArray("\xFF\xFE") + Utf16(text, false);
    case Encoding::Utf16BeSigned:
      return QByteArray("\xFE\xFF") + Utf16(text, true);
    case Encoding::Utf16LeUnsigned:
      // Without a signature nothing tells the reader about the encoding. A list that begins with a
      // carriage return starts with 0D 00, and the zero byte ends it when it is read as 8-bit
      // text.
      return Utf16(text, false);
  }
  // Not reached for the four enumerators; it only gives the function a value on every path.
  return {};
}

}  // namespace

// Has to stand at global scope, after the enum, so that QTest can hold an Encoding in a data
// column.
Q_DECLARE_METATYPE(Encoding)

class UrlScanPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<NoProxies> noProxies_;
  // The folder is deleted with this object. It also holds the TLD lists whose path form_ was
  // given, so it is released after the window.
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<LoopbackSite> site_;
  std::unique_ptr<MainWindow> form_;

  tessarine::UrlScanPage& Page() const { return form_->urlScanPage(); }
  // Writes the bytes unchanged and gives the full path. A failed write ends the program through
  // qFatal, because QVERIFY cannot be used in a function that returns a value.
  QString FilePath(const QString& name, const QByteArray& content) {
    const QString path = files_->filePath(name);
    if (!WriteAll(path, content)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // With tls set it gives the address for a TLS connection, which the list test uses as a page
  // that cannot be fetched.
  QString Url(const QString& path, bool tls = false) const {
    return QString::fromStdString(site_->Url(path.toStdString(), tls));
  }
  QStringList Lines() { return BoxLines(Page().pane()); }
  // Converts the targets to a QStringList, so that QCOMPARE can compare them with the expected
  // paths.
  QStringList Targets() const {
    QStringList targets;
    for (const auto& target : site_->Targets()) targets << QString::fromStdString(target);
    return targets;
  }
  // Runs Scan URLs on the path and answers whatever box it shows; gives the box's answerer.
  std::unique_ptr<ModalAnswerer> Scan(const QString& path) {
    Page().pathEdit()->setText(path);
    // Made before the click, because the box appears while the click is still being handled.
    auto answer = std::make_unique<ModalAnswerer>();
    // The click is delivered synchronously: the page's handler, with the whole scan, runs inside
    // this call.
    QTest::mouseClick(Page().scanButton(), Qt::LeftButton);
    return answer;
  }
  // Checks the controls after a scan. The bar's maximum of 100 tells the idle state from a fetch,
  // during which it is 0, Qt's setting for a busy bar. A failed check returns from this helper
  // only.
  void VerifyIdle() {
    QVERIFY(Page().scanButton()->isEnabled());
    QVERIFY(Page().browseButton()->isEnabled());
    QVERIFY(!Page().stopButton()->isEnabled());
    QCOMPARE(Page().progressBar()->maximum(), 100);
  }
  // Puts an address into the result box, as an earlier scan would have.
  void FillBox() {
    Page().pane().Append("old@example.com");
    // Brings the buttons in line with the filled box; emptyListChangesNothing() later expects them
    // to be still enabled.
    Page().pane().RefreshButtons();
  }

 private slots:

  void init() {
    if (!CanBindWebPorts()) QSKIP("listening on ports 80 and 443 of a loopback address needs root");
    config_ = std::make_unique<PrivateConfig>();
    noProxies_ = std::make_unique<NoProxies>();
    files_ = std::make_unique<QTemporaryDir>();
    // The handler runs on a thread of the server, not on the test's thread.
    site_ = std::make_unique<LoopbackSite>(
        [this](const httplib::Request& request, httplib::Response& response) {
          const std::string& target = request.target;
          if (target == "/one") {
            response.set_content("Ann <ann@example.com>, bob@example.org", "text/html");
          } else if (target == "/two") {
            response.set_content("BOB@EXAMPLE.ORG cy@example.de", "text/html");
          } else if (target == "/mailto") {
            // Two addresses that are whole only after decoding: &#46; is a dot, &#x40; is an at
            // sign and %68 is the letter h.
            response.set_content(
                "<p>html&#46;ent&#x40;example.com "
                "<a href=\"mailto:%68tml.pct@example.org\">us</a></p>",
                "text/html");
          } else {
            // Keeps this reply back until the test calls Release(), so a test can act while the
            // page is certainly being fetched.
            if (target == "/second") site_->Hold();
            response.set_content(target.substr(1) + "@example.com", "text/html");
          }
        });
    const QString data = files_->filePath(QStringLiteral("data")) + QLatin1Char('/');
    // The lists must be on disk before the window is built with their folder.
    QVERIFY(WriteTestTldLists(data));
    form_ = std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")}, nullptr, data);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Brings the page under test to the front, because the simulated clicks need visible widgets.
    form_->pages()->setCurrentIndex(3);
  }
  // The window goes first, since it uses the server and the folder released after it.
  void cleanup() {
    form_.reset();
    site_.reset();
    files_.reset();
    noProxies_.reset();
    config_.reset();
  }

  void scanListsTheAddressesOfAllPages_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<bool>("onlyBlank");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{QStringLiteral("ann@example.com"), QStringLiteral("bob@example.org"),
                          QStringLiteral("cy@example.de")};
    QTest::newRow("UTF-8") << Encoding::Utf8 << false << all;
    QTest::newRow("UTF-16 LE") << Encoding::Utf16LeSigned << false << all;
    QTest::newRow("UTF-16 BE") << Encoding::Utf16BeSigned << false << all;
    // Read as 8-bit text, the list ends after its first character: nothing is fetched.
    QTest::newRow("UTF-16 LE without signature")
        << Encoding::Utf16LeUnsigned << false << QStringList();
    // Such a list is not treated as an empty file: the scan runs, clears the box and reports 0
    // addresses.
    QTest::newRow("only blank lines") << Encoding::Utf8 << true << QStringList();
  }
  void scanListsTheAddressesOfAllPages() {
    QFETCH(Encoding, encoding);
    QFETCH(bool, onlyBlank);
    QFETCH(QStringList, expected);
    // Blank lines, spaces around a URL and a page that cannot be fetched (nothing serves TLS
    // here) in the middle.
    const QString list = onlyBlank ? QStringLiteral("\r\n \r\n\t\r\n")
                                   : QStringLiteral("\r\n  ") + Url("/one") +
                                         QStringLiteral(" \r\n\t\r\n") + Url("/", true) +
                                         QStringLiteral("\r\n") + Url("/two") + "\r\n";
    // The old address is in none of the expected lists, so every row also proves that the scan
    // clears the box first.
    FillBox();
    const auto answer = Scan(FilePath(QStringLiteral("urls.txt"), Encode(list, encoding)));
    QCOMPARE(Lines(), expected);
    QCOMPARE(answer->text(),
             QStringLiteral("Scan finished. %1 email(s) were found.").arg(expected.size()));
    QCOMPARE(answer->icon(), QMessageBox::Information);
    // The TLS address between these two is missing because its connection fails before any
    // request, and the scan goes on to the next line.
    const QStringList fetched{QStringLiteral("/one"), QStringLiteral("/two")};
    QCOMPARE(Targets(), expected.isEmpty() ? QStringList() : fetched);
    // The pane's buttons must follow the result: enabled with addresses, disabled with none.
    for (QPushButton* button : PaneButtons(Page())) {
      QCOMPARE(button->isEnabled(), !expected.isEmpty());
    }
    VerifyIdle();
  }

  void pagesAreReadAsHtmlWhenTicked_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expected");
    // In raw text the entities break up the first address, and the percent sign cuts the second
    // one so that it starts at "68".
    QTest::newRow("off: the raw text, as before")
        << false << QStringList{QStringLiteral("68tml.pct@example.org")};
    QTest::newRow("on: read as HTML") << true
                                      << QStringList{QStringLiteral("html.ent@example.com"),
                                                     QStringLiteral("html.pct@example.org")};
  }
  void pagesAreReadAsHtmlWhenTicked() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, expected);
    // Changed after the window was built, so the scan has to use the current state of the box.
    form_->settingsPage().readDocumentsBox()->setChecked(ticked);
    const auto answer = Scan(FilePath(QStringLiteral("urls.txt"), Url("/mailto").toUtf8()));
    QCOMPARE(Lines(), expected);
    VerifyIdle();
  }

  void fetchEndsAtStopOrClosing_data() {
    QTest::addColumn<bool>("closes");
    QTest::newRow("Stop") << false;
    QTest::newRow("closing the window") << true;
  }
  void fetchEndsAtStopOrClosing() {
    QFETCH(bool, closes);
    const QString list = Url("/first") + "\n" + Url("/second") + "\n" + Url("/third") + "\n" +
                         Url("/fourth") + "\n" + Url("/fifth") + "\n";
    // Proves that the timer's handler really ran during the scan; otherwise the checks inside it
    // could be missed unnoticed.
    bool checkedWhileFetching = false;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      // Nothing is held until the server has received "/second", so earlier ticks do nothing.
      if (site_->Holding() == 0) return;
      // Stopped before acting, so that the click or the close happens once.
      poll.stop();
      // The second page is being fetched and the window still runs.
      checkedWhileFetching =
          !Page().scanButton()->isEnabled() && !Page().browseButton()->isEnabled() &&
          Page().stopButton()->isEnabled() && Page().progressBar()->maximum() == 0;
      // Closing here happens in the middle of the scan, inside the call to Scan(). The window
      // object itself stays alive until cleanup().
      if (closes) {
        form_->close();
      } else {
        QTest::mouseClick(Page().stopButton(), Qt::LeftButton);
      }
      // Released only after the stop or close. In the other order the scan could move on to
      // "/third" before it learned of the stop.
      site_->Release();
    });
    poll.start();
    const auto answer = Scan(FilePath(QStringLiteral("five.txt"), list.toUtf8()));
    QVERIFY(checkedWhileFetching);
    // The fetch under way completes, its page adds nothing, and no later page is requested.
    QCOMPARE(Targets(), (QStringList{QStringLiteral("/first"), QStringLiteral("/second")}));
    QCOMPARE(Lines(), QStringList{QStringLiteral("first@example.com")});
    if (closes) {
      // A closed window must not bring up the finish message.
      QVERIFY(!answer->answered());
    } else {
      QCOMPARE(answer->text(), QStringLiteral("Scan finished. 1 email(s) were found."));
    }
    VerifyIdle();
  }

  // A server that sends a line every 50 ms: Stop lets the page run to its end, while closing the
  // window (Esc) ends the fetch at once, so that the program does not outlive its window. The
  // page for closing would take about a minute whole.
  void closingEndsTheFetchButStopLetsItRunToItsEnd_data() {
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("lines");
    // 20 lines at 50 ms each take about one second, short enough for the page to be read to its
    // end after Stop.
    QTest::newRow("Stop") << false << 20;
    QTest::newRow("Esc") << true << 1200;
  }
  void closingEndsTheFetchButStopLetsItRunToItsEnd() {
    QFETCH(bool, closes);
    QFETCH(int, lines);
    // The header gives no length and announces the close of the connection, so the body ends only
    // when the server closes.
    std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"};
    for (int i = 0; i < lines; ++i) pieces.push_back("line" + std::to_string(i) + "@example.com\n");
    TricklingSite slow({pieces, std::chrono::milliseconds(50), ""});
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      // Waits until some pieces have gone out, so the stop or Esc falls within a page that is
      // partly received.
      if (slow.Sent() < 3) return;
      poll.stop();
      if (closes) {
        // Sent to the path field, so the key has to work from there and close the window.
        QTest::keyClick(Page().pathEdit(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(Page().stopButton(), Qt::LeftButton);
      }
    });
    poll.start();
    const QString list =
        QString::fromStdString(slow.Url("/slow") + "\n" + slow.Url("/next") + "\n");
    // Returns once the handler is over, and with it the fetch thread.
    const auto answer = Scan(FilePath(QStringLiteral("slow.txt"), list.toUtf8()));
    // The one request ends either abandoned or answered, so the sum reaches 1 in both rows. The
    // server may notice a dropped connection only after Scan() has returned, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(slow.Abandoned() + slow.Answered(), 1, 60000);
    QCOMPARE(slow.Abandoned(), closes ? 1 : 0);
    QCOMPARE(slow.Requests(), 1);  // the next page is never asked for
    // Holds for Stop as well: the page was received whole, yet none of its 20 addresses is listed.
    QCOMPARE(Lines(), QStringList());
    QCOMPARE(answer->answered(), !closes);
    VerifyIdle();
  }

  void listThatCannotBeFoundWarns_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/urls.txt");
    QTest::newRow("folder") << QStringLiteral("/tmp");
    QTest::newRow("empty") << QString();
    QTest::newRow("space before a valid path") << QStringLiteral(" VALID");
  }
  void listThatCannotBeFoundWarns() {
    QFETCH(QString, path);
    // The data function runs before init() has made the folder, so the row carries a placeholder
    // that is filled in here. The result is a space followed by the path of an existing file,
    // which must not be trimmed into a valid path. The other rows do not contain the word and stay
    // as they are.
    path.replace(QStringLiteral("VALID"),
                 FilePath(QStringLiteral("urls.txt"), Url("/one").toUtf8()));
    FillBox();
    const auto answer = Scan(path);
    QVERIFY(answer->answered());
    QCOMPARE(answer->text(), QStringLiteral("File does not exist!"));
    QCOMPARE(answer->title(), QStringLiteral("Tessarine"));
    QCOMPARE(answer->icon(), QMessageBox::Warning);
    // The path is checked before the box is cleared, so the earlier result survives.
    QCOMPARE(Lines(), QStringList{QStringLiteral("old@example.com")});
    QVERIFY(Targets().isEmpty());
    VerifyIdle();
  }

  void listThatCannotBeReadShowsTheErrorBox() {
    const QString fifo = files_->filePath(QStringLiteral("urls.fifo"));
    // A FIFO exists but is no regular file, so it passes the check for existence and fails on
    // opening. Removing read permission would not do, because root, which the ports need, can read
    // the file anyway.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    FillBox();
    // An ordinary blocking open would wait for a writer here and hang the test; the page has to
    // report an error instead.
    const auto answer = Scan(fifo);
    QVERIFY(answer->answered());
    QCOMPARE(answer->text(), QStringLiteral("Cannot open file \"%1\". No such device.").arg(fifo));
    QCOMPARE(answer->title(), QStringLiteral("Tessarine"));
    QCOMPARE(answer->icon(), QMessageBox::Critical);
    QCOMPARE(Lines(), QStringList{QStringLiteral("old@example.com")});
    VerifyIdle();
  }

  void emptyListChangesNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    // Two bytes of signature and no text must count as empty, just like a file of length zero.
    QTest::newRow("only a signature") << QByteArray("\xFF\xFE");
  }
  void emptyListChangesNothing() {
    QFETCH(QByteArray, bytes);
    FillBox();
    const auto answer = Scan(FilePath(QStringLiteral("empty.txt"), bytes));
    // Unlike a list of blank lines, an empty file ends the scan before the box is cleared and
    // without a finish message.
    QVERIFY(!answer->answered());
    QCOMPARE(Lines(), QStringList{QStringLiteral("old@example.com")});
    QVERIFY(Page().selectAllButton()->isEnabled());
    VerifyIdle();
  }

  void finishMessageCanBeSwitchedOff() {
    form_->settingsPage().finishMessageBox()->setChecked(false);
    const auto answer = Scan(FilePath(QStringLiteral("one.txt"), Url("/one").toUtf8()));
    QVERIFY(!answer->answered());
    // Both addresses of "/one" are listed, so the scan ran and only its message was left out.
    QCOMPARE(Lines().size(), 2);
  }

  void pickerFillsThePathAndAddsTheExtension() {
    // Created before the click, which does not return until the file dialog has been answered.
    FileDialogAnswerer answer(files_->filePath(QStringLiteral("picked")));
    QTest::mouseClick(Page().browseButton(), Qt::LeftButton);
    QCOMPARE(answer.title(), QStringLiteral("Select List of URLs"));
    QCOMPARE(answer.filters(), QStringList{QStringLiteral("Text file (*.txt)")});
    // The name was given as "picked" and gets ".txt" added. No such file was created, so the
    // picker accepts a name that does not exist yet.
    QCOMPARE(Page().pathEdit()->text(), files_->filePath(QStringLiteral("picked.txt")));
    QVERIFY(Targets().isEmpty());  // picking does not scan
  }
};

// As the Q_OBJECT class is defined in this .cpp file, the .moc include below must stay after it.
QTEST_MAIN(UrlScanPageTest)
#include "UrlScanPageTest.moc"
