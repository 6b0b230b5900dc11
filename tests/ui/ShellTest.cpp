// The desktop through the real window: the file manager's entry for the program following "Add
// to SendTo Menu" (made, replaced, removed, and made again at start while the option is on)
// under a private XDG_DATA_HOME; the links of the header pictures, the menu and the About window;
// the documents next to the program, present and missing; and the About window itself. What the
// program opens is taken by a handler of the test, not by a browser or viewer.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "tests/support/WindowTest.h"
#include "ui/Shell.h"
#include "ui/Unit1.h"
#include "ui/uFrmAbout.h"
#include "update/MakerSites.h"

using tessarine::DesktopEntryExec;
using tessarine::Maker;
using tessarine::TForm1;
using tessarine::TFrmAbout;
using tessarine::testing::ModalAnswerer;
using tessarine::testing::OpenedUrls;
using tessarine::testing::PrivateConfig;
using tessarine::testing::ReadAll;
using tessarine::testing::WhenShown;
using tessarine::testing::WriteAll;

class ShellTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  QString dataDir_;

  std::unique_ptr<TForm1> MakeWindow() {
    auto form =
        std::make_unique<TForm1>(QStringList{QStringLiteral("tessarine")}, nullptr, dataDir_);
    form->show();
    return form;
  }
  QString EntryPath() const {
    return config_->dataHome() + QStringLiteral("/applications/Tessarine.desktop");
  }
  static QString Program() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  }

 private slots:
  void init() {
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    dataDir_ = files_->path() + QLatin1Char('/');
  }
  void cleanup() {
    files_.reset();
    config_.reset();
  }

  void shortcutFollowsTheOption() {
    auto form = MakeWindow();
    QVERIFY(!QFile::exists(EntryPath()));
    form->CheckBox2->setChecked(true);
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 1);
    const QString entry = QString::fromUtf8(ReadAll(EntryPath()));
    QVERIFY2(entry.startsWith(QStringLiteral("[Desktop Entry]\n")), qPrintable(entry));
    QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
    QVERIFY(entry.contains(QStringLiteral("\nName=Tessarine\n")));
    QVERIFY(entry.contains(QStringLiteral("\nExec=") + DesktopEntryExec(Program()) + '\n'));
    QVERIFY(entry.contains(QStringLiteral("\nPath=") + QFileInfo(Program()).absolutePath() +
                           QStringLiteral("/\n")));
    QVERIFY(entry.contains(QStringLiteral("inode/directory;")));
    // Ticking again over a stale entry replaces it whole.
    WriteAll(EntryPath(), "[Desktop Entry]\nExec=/old/place/tessarine %f\n");
    form->CheckBox2->setChecked(false);
    QVERIFY(!QFile::exists(EntryPath()));
    WriteAll(EntryPath(), "[Desktop Entry]\nExec=/old/place/tessarine %f\n");
    form->CheckBox2->setChecked(true);
    QCOMPARE(QString::fromUtf8(ReadAll(EntryPath())), entry);
    // Unticking when the entry is gone already: nothing happens, no message.
    QFile::remove(EntryPath());
    ModalAnswerer watcher;
    form->CheckBox2->setChecked(false);
    QCoreApplication::processEvents();
    QVERIFY(!watcher.answered());
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 0);
    QVERIFY(!QFile::exists(EntryPath()));
  }

  void shortcutIsMadeAgainAtStartWhileTheOptionIsOn() {
    config_->Store(QStringLiteral("SendTo"), 1);
    {
      auto form = MakeWindow();
      QVERIFY(form->CheckBox2->isChecked());
      QVERIFY(QFile::exists(EntryPath()));
    }
    QFile::remove(EntryPath());  // deleted by hand
    auto form = MakeWindow();
    QVERIFY(QFile::exists(EntryPath()));
  }

  void shortcutIsNotMadeWithoutAPlaceForIt() {
    // The applications folder cannot be made: a file stands where it should be.
    WriteAll(config_->dataHome() + QStringLiteral("/applications"), "not a folder");
    ModalAnswerer watcher;
    auto form = MakeWindow();
    form->CheckBox2->setChecked(true);
    QCoreApplication::processEvents();
    QVERIFY(!watcher.answered());
    QCOMPARE(config_->Stored(QStringLiteral("SendTo")).toInt(), 1);
  }

  void execKeepsEveryPathWhole_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/tessarine/tessarine"
                           << R"("/opt/tessarine/tessarine" %f)";
    QTest::newRow("space") << "/home/a b/tessarine"
                           << R"("/home/a b/tessarine" %f)";
    QTest::newRow("quote") << R"(/x/"q"/t)"
                           << R"("/x/\\"q\\"/t" %f)";
    QTest::newRow("dollar and backtick") << "/x/$HOME/`id`/t"
                                         << R"("/x/\\$HOME/\\`id\\`/t" %f)";
    QTest::newRow("backslash") << R"(/x/a\b/t)"
                               << R"("/x/a\\\\b/t" %f)";
    QTest::newRow("percent") << "/x/100%f/t"
                             << R"("/x/100%%f/t" %f)";
  }
  void execKeepsEveryPathWhole() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(DesktopEntryExec(program), exec);
  }

  void linksOpenTheMakersPages() {
    auto form = MakeWindow();
    TFrmAbout about(nullptr, dataDir_);
    OpenedUrls opened;
    form->Homepage1->trigger();
    QTest::mouseClick(form->Image3, Qt::LeftButton);
    QTest::mouseClick(form->Image1, Qt::LeftButton);
    QTest::mouseClick(form->Image2, Qt::LeftButton);
    form->Image3->setFocus();
    QTest::keyClick(form->Image3, Qt::Key_Space);
    QTest::mouseClick(about.Label3, Qt::LeftButton);
    QTest::mouseClick(about.imgTweet, Qt::LeftButton);
    QTest::mouseClick(about.imgFacebookLike, Qt::LeftButton);
    const QUrl site(Maker().webSite), twitter(Maker().twitter), facebook(Maker().facebook);
    QCOMPARE(opened.urls,
             (QList<QUrl>{site, site, twitter, facebook, site, site, twitter, facebook}));
    QCOMPARE(about.Label3->text(), Maker().webHost);
    QVERIFY(about.isHidden());
  }

  void documentsOpenOnlyWhenPresent() {
    auto form = MakeWindow();
    TFrmAbout about(nullptr, dataDir_);
    OpenedUrls opened;
    form->OpenChangelog1->trigger();
    form->OpenEula1->trigger();
    QTest::mouseClick(about.Label4, Qt::LeftButton);
    QVERIFY(opened.urls.isEmpty());
    WriteAll(dataDir_ + QStringLiteral("Changelog.txt"), "1.2.0.0\n");
    WriteAll(dataDir_ + QStringLiteral("Eula.txt"), "terms\n");
    form->OpenChangelog1->trigger();
    form->OpenEula1->trigger();
    QTest::mouseClick(about.Label4, Qt::LeftButton);
    const QUrl changelog = QUrl::fromLocalFile(dataDir_ + QStringLiteral("Changelog.txt"));
    const QUrl eula = QUrl::fromLocalFile(dataDir_ + QStringLiteral("Eula.txt"));
    QCOMPARE(opened.urls, (QList<QUrl>{changelog, eula, eula}));
  }

  void aboutWindowShowsOnceAndClosesByEsc() {
    auto form = MakeWindow();
    form->setGeometry(150, 120, 760, 540);
    TFrmAbout about(nullptr, dataDir_);
    QPoint centre, ownerCentre;
    bool checked = false;
    WhenShown(&about, [&] {
      centre = about.frameGeometry().center();
      ownerCentre = form->frameGeometry().center();
      // Asked for again while it shows: nothing more happens, the call returns at once.
      form->About1->trigger();
      // Esc closes it whichever control has the focus.
      about.Label3->setFocus();
      QTest::keyClick(about.Label3, Qt::Key_Escape);
      checked = true;
      if (about.isVisible()) about.done(-1);  // never leave the test waiting
    });
    form->About1->trigger();
    QVERIFY(checked);
    QVERIFY(!about.isVisible());
    QVERIFY(form->isVisible());
    QVERIFY2((centre - ownerCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 over %3,%4")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(ownerCentre.x())
                            .arg(ownerCentre.y())));
    QCOMPARE(about.Label7->text(), QStringLiteral("Version 1.2.0.0 (22 September 2018)"));
    // And it shows again next time.
    checked = false;
    WhenShown(&about, [&] {
      about.close();
      checked = true;
    });
    form->About1->trigger();
    QVERIFY(checked);
  }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
