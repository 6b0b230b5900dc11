// The update check through the real window, against an HTTPS server on a loopback address of the
// test's own: every outcome of a manual check with its message box, the automatic check after
// start-up that reports a new version only, the option that turns it off, and the new-version
// window: its text, its place over the main window, every way of answering it, and a second
// result while it is open. Pages "opened" are taken by a handler of the test, not a browser.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <mutex>

#include "tests/support/LoopbackSite.h"
#include "tests/support/WindowTest.h"
#include "ui/AboutDialog.h"
#include "ui/MainWindow.h"
#include "ui/UpdateAvailableDialog.h"
#include "ui/UpdateNotifier.h"
#include "update/MakerSites.h"
#include "update/UpdateCheck.h"

using tessarine::AboutDialog;
using tessarine::MainWindow;
using tessarine::Maker;
using tessarine::RunningUpdateChecks;
using tessarine::UpdateAvailableDialog;
using tessarine::UpdateSettings;
using tessarine::testing::CanBindWebPorts;
using tessarine::testing::LoopbackSite;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::NoProxies;
using tessarine::testing::OpenedUrls;
using tessarine::testing::PrivateConfig;
using tessarine::testing::TestAuthority;
using tessarine::testing::WhenShown;

// Drives update checks through a real MainWindow and compares what the user would see with what
// the test server sent. init() points the shared Maker() and UpdateSettings() objects at a fresh
// server, and Serve() sets the bytes that the server answers with. MakeWindow() stores the option
// for the automatic check and then builds the window. A check starts from the menu action or from
// the notifier's timer, and its outcome is read from a ModalAnswerer or from updateWindow_.
// Whatever answers a box must be in place before the check starts. cleanup() waits for running
// checks before it takes the fixtures down.
enum class Answer { Yes, Enter, No, Esc, TitleBarClose };
// Lets QTest store the enum in a data column, which addColumn() and QFETCH need for a type of the
// test's own.
Q_DECLARE_METATYPE(Answer)

class UpdateCheckWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<NoProxies> noProxies_;
  // The site's certificate callback reaches through this pointer, so the authority must exist
  // before site_ and outlive it.
  std::unique_ptr<TestAuthority> authority_;
  std::unique_ptr<LoopbackSite> site_;
  // Held by the fixture so that a test can still read the headline after the window has been
  // answered and hidden.
  std::unique_ptr<UpdateAvailableDialog> updateWindow_;
  std::unique_ptr<AboutDialog> about_;
  // Guards body_, which the test thread writes in Serve() and the server's handler reads on a
  // thread of the server.
  std::mutex mutex_;
  QByteArray body_;

  // The download server answers with body from now on.
  void Serve(const QByteArray& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = body;
  }
  // Needs a live site_, so it must not be called once a test has reset the server.
  size_t Requests() const { return site_->Requests().size(); }

  // The option is stored before the window is built, so the window starts with it. The caller owns
  // the window, which is therefore destroyed when the test function returns, before cleanup()
  // runs.
  std::unique_ptr<MainWindow> MakeWindow(bool automaticCheck) {
    config_->Store(QStringLiteral("NotifyMeOnNewVersions"), automaticCheck ? 1 : 0);
    auto form = std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")});
    form->show();
    return form;
  }

  // Waits until every check has ended and its result, if any, has been handled.
  static void SettleChecks() {
    // The macro runs the event loop while it waits, so work queued for this thread goes on. A
    // timeout marks the test as failed but returns from this helper only, and the caller
    // continues.
    QTRY_VERIFY_WITH_TIMEOUT(RunningUpdateChecks() == 0, 30000);
    // The count can reach zero while a result is still queued for this thread, so one more pass
    // delivers it.
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    // A skip here skips the whole test class, so init() never runs without the ports.
    if (!CanBindWebPorts()) QSKIP("listening on ports 80 and 443 of a loopback address needs root");
  }

  // Runs before every data row, so no row sees the server, settings or dialog text of another. The
  // order matters: the authority comes before the site that asks it for a certificate, and the
  // site before the settings that take its address.
  void init() {
    config_ = std::make_unique<PrivateConfig>();
    noProxies_ = std::make_unique<NoProxies>();
    authority_ = std::make_unique<TestAuthority>();
    site_ = std::make_unique<LoopbackSite>(
        [this](const httplib::Request&, httplib::Response& response) {
          // Held while body_ is copied, so a Serve() at the same moment cannot change it halfway.
          std::lock_guard<std::mutex> lock(mutex_);
          response.set_content(body_.toStdString(), "text/plain");
        },
        [this](const std::string& address) { return authority_->Issue(address); });
    Maker().updateHost = site_->address();
    // Without this the client would reject the certificate of the test's own authority, and every
    // check would end as a failed connection.
    UpdateSettings().http.trustedCertificates = authority_->pem();
    updateWindow_ = std::make_unique<UpdateAvailableDialog>();
    about_ = std::make_unique<AboutDialog>();
  }

  // Waits first, because a check still running may need the server and the dialogs that are
  // released next.
  void cleanup() {
    SettleChecks();
    about_.reset();
    updateWindow_.reset();
    site_.reset();
    noProxies_.reset();
    config_.reset();
  }

  void manualCheckReportsEveryOutcome_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // NoIcon marks the rows whose result opens the new-version window instead of a message box.
    QTest::addColumn<QMessageBox::Icon>("icon");
    // The body ends in a line break, so this row also shows that the break does not count as a
    // difference.
    QTest::newRow("same version") << QByteArray("1.2.0.0\r\n") << "No Update Available"
                                  << "You are Already Running the Latest Version!"
                                  << QMessageBox::Information;
    // An answer needs exactly three dots to count as a version: "1.2.0" has two and the next row's
    // "1.2.0.0.0" has four, so both are reported as a failed retrieval.
    QTest::newRow("two dots") << QByteArray("1.2.0") << "Connection Failed"
                              << "Failed to Retrieve Update Info from Server!"
                              << QMessageBox::Warning;
    QTest::newRow("four dots") << QByteArray("1.2.0.0.0") << "Connection Failed"
                               << "Failed to Retrieve Update Info from Server!"
                               << QMessageBox::Warning;
    QTest::newRow("older version") << QByteArray("1.1.0.0") << "New Version Available"
                                   << "New Version Available: v1.1.0.0" << QMessageBox::NoIcon;
    // The parts need not be numbers; three dots and a text unlike the running version are enough.
    QTest::newRow("words and three dots")
        << QByteArray("why.not.try.this") << "New Version Available"
        << "New Version Available: vwhy.not.try.this" << QMessageBox::NoIcon;
  }
  void manualCheckReportsEveryOutcome() {
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    Serve(body);
    auto form = MakeWindow(false);
    OpenedUrls opened;
    ModalAnswerer answer(QStringLiteral("No"));
    form->menu().checkForUpdates->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
    QCOMPARE(answer.title(), title);
    // The new-version window has its text in a label of its own, so those rows read the headline
    // from the dialog, which outlives its answer.
    if (icon != QMessageBox::NoIcon) {
      QCOMPARE(answer.text(), text);
      QCOMPARE(answer.icon(), icon);
    } else {
      QCOMPARE(UpdateAvailableDialog::Current()->headline()->text(), text);
    }
    // One trigger must lead to one request, with no retry and no automatic check beside it.
    QCOMPARE(Requests(), size_t{1});
    QCOMPARE(site_->Requests().front().target, std::string("/updates/tessarine/version.ini"));
    QVERIFY(opened.urls.isEmpty());
  }

  // The host still names the address of the destroyed server, so the connection itself fails. The
  // user gets the same title and text as for an answer that is not a version.
  void manualCheckWithoutAServerWarns() {
    Maker().updateHost = site_->address();
    site_.reset();  // nothing listens there any more
    auto form = MakeWindow(false);
    ModalAnswerer answer;
    form->menu().checkForUpdates->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
    QCOMPARE(answer.title(), QStringLiteral("Connection Failed"));
    QCOMPARE(answer.text(), QStringLiteral("Failed to Retrieve Update Info from Server!"));
  }

  void automaticCheckReportsOnlyANewVersion_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("shown");
    QTest::newRow("same version") << QByteArray("1.2.0.0\n") << false;
    QTest::newRow("not a version") << QByteArray("<html>no</html>") << false;
    QTest::newRow("older version") << QByteArray("1.0.0.0") << true;
  }
  void automaticCheckReportsOnlyANewVersion() {
    QFETCH(QByteArray, body);
    QFETCH(bool, shown);
    Serve(body);
    // Set up before the window, because the automatic check starts without any further step of the
    // test.
    ModalAnswerer answer(QStringLiteral("No"));
    auto form = MakeWindow(true);
    QTRY_COMPARE_WITH_TIMEOUT(Requests(), size_t{1}, 30000);
    QVERIFY(!form->updateNotifier().updateCheckTimer()->isActive());
    if (shown) {
      QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
      QCOMPARE(UpdateAvailableDialog::Current()->headline()->text(),
               QStringLiteral("New Version Available: v1.0.0.0"));
    } else {
      // The request has arrived, but its result may not have been handled yet. Only after the
      // check has settled does the absence of a box prove anything.
      SettleChecks();
      QVERIFY(!answer.answered());
    }
    // The timer has fired once for good: no second automatic check.
    QVERIFY(!form->updateNotifier().updateCheckTimer()->isActive());
  }

  void automaticCheckIsOffWithTheOption() {
    // This version would be reported if it were fetched, so the silence below comes from the
    // option and not from the answer.
    Serve("1.0.0.0");
    auto form = MakeWindow(false);
    // Once the timer is inactive no automatic check is still to come, so a count of zero requests
    // is final.
    QTRY_VERIFY_WITH_TIMEOUT(!form->updateNotifier().updateCheckTimer()->isActive(), 30000);
    SettleChecks();
    QCOMPARE(Requests(), size_t{0});
    // The menu item still checks.
    ModalAnswerer answer(QStringLiteral("No"));
    form->menu().checkForUpdates->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
    QCOMPARE(Requests(), size_t{1});
  }

  void newVersionWindowOpensThePageOnlyOnYes_data() {
    QTest::addColumn<Answer>("how");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Yes") << Answer::Yes << true;
    QTest::newRow("Enter") << Answer::Enter << true;
    QTest::newRow("No") << Answer::No << false;
    QTest::newRow("Esc") << Answer::Esc << false;
    QTest::newRow("title bar close") << Answer::TitleBarClose << false;
  }
  void newVersionWindowOpensThePageOnlyOnYes() {
    QFETCH(Answer, how);
    QFETCH(bool, opens);
    Serve("1.3.0.0");
    auto form = MakeWindow(false);
    // Gives the owner a known place and size: without a frame its centre is (549, 399), and the
    // dialog must be centred there.
    form->setGeometry(200, 150, 700, 500);
    OpenedUrls opened;
    QPoint centre, ownerCentre;
    bool answered = false;
    // Registered before the trigger, and run while the dialog is open. It writes to locals of this
    // function, so the function must wait for it before it returns.
    WhenShown(updateWindow_.get(), [&] {
      UpdateAvailableDialog* window = updateWindow_.get();
      // Both centres are taken while the dialog is still on screen, before the answer hides it.
      centre = window->frameGeometry().center();
      ownerCentre = form->frameGeometry().center();
      switch (how) {
        case Answer::Yes:
          QTest::mouseClick(window->yesButton(), Qt::LeftButton);
          break;
        case Answer::Enter:
          // Sent to the window and not to a button, so it tests that Enter alone means Yes.
          QTest::keyClick(window, Qt::Key_Return);
          break;
        case Answer::No:
          QTest::mouseClick(window->noButton(), Qt::LeftButton);
          break;
        case Answer::Esc:
          // Sent to the Yes button, to show that Esc still declines when it arrives there.
          QTest::keyClick(window->yesButton(), Qt::Key_Escape);
          break;
        case Answer::TitleBarClose:
          window->close();
          break;
      }
      answered = true;
      if (window->isVisible()) window->done(-1);  // never leave the test waiting
    });
    form->menu().checkForUpdates->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    // The answered flag is set inside the callback, so the hiding of the window is waited for
    // separately.
    QTRY_VERIFY(!updateWindow_->isVisible());
    QCOMPARE(updateWindow_->headline()->text(), QStringLiteral("New Version Available: v1.3.0.0"));
    // The sum of both offsets may be 2 pixels, so rounding by one pixel in x and one in y passes,
    // while 3 pixels in one direction fail.
    QVERIFY2((centre - ownerCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 over %3,%4")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(ownerCentre.x())
                            .arg(ownerCentre.y())));
    if (opens) {
      QCOMPARE(opened.urls, QList<QUrl>{QUrl(Maker().productPage)});
      QCOMPARE(opened.urls.front().path(), QStringLiteral("/products/tessarine/"));
      QCOMPARE(opened.urls.front().scheme(), QStringLiteral("https"));
    } else {
      QVERIFY(opened.urls.isEmpty());
    }
    // Answering the dialog, even by Esc or close(), must leave the main window open.
    QVERIFY(form->isVisible());
  }

  void secondResultWhileTheWindowIsOpenShowsNothingMore() {
    Serve("1.3.0.0");
    auto form = MakeWindow(false);
    bool returned = false;
    WhenShown(updateWindow_.get(), [&] {
      form->updateNotifier().Report(tessarine::UpdateOutcome::NewVersion,
                                    QStringLiteral("9.9.9.9"));
      // Reached only if Report() comes back without waiting for an answer; otherwise the wait
      // below times out.
      returned = true;
      QCOMPARE(updateWindow_->headline()->text(),
               QStringLiteral("New Version Available: v1.3.0.0"));
      QTest::mouseClick(updateWindow_->noButton(), Qt::LeftButton);
      if (updateWindow_->isVisible()) updateWindow_->done(-1);  // never leave the test waiting
    });
    form->menu().checkForUpdates->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(returned, 30000);
    QTRY_VERIFY(!updateWindow_->isVisible());
  }
};

// Supplies main() with a QApplication. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(UpdateCheckWindowTest)
#include "UpdateCheckWindowTest.moc"
