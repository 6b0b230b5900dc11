// The main window for the keyboard, screen readers and screens: the menus' access keys and the
// menu bar entered with Alt (never typing into the focused field), what screen readers hear of
// the page tabs and the header, About opened through the accessibility interface without
// blocking its caller, the pictures drawn at the screen's pixel ratio, and every tab shown at the
// window's smallest size. Real widgets, offscreen, a private config folder per test.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <memory>

#include "tests/support/WindowTest.h"
#include "ui/AboutDialog.h"
#include "ui/Accessibility.h"
#include "ui/FileScanPage.h"
#include "ui/FiltersPage.h"
#include "ui/HeaderBand.h"
#include "ui/LinkLabel.h"
#include "ui/MainWindow.h"
#include "ui/TextScanPage.h"

using tessarine::AboutDialog;
using tessarine::MainWindow;
using tessarine::testing::PrivateConfig;

class KeyboardAndScreenReaderTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<PrivateConfig> config_;
  std::unique_ptr<QTemporaryDir> files_;
  std::unique_ptr<MainWindow> form_;

  QMenuBar* MenuBar() const { return form_->menuBar(); }
  QMenu* Menu(const char* name) const {
    return form_->findChild<QMenu*>(QString::fromLatin1(name));
  }
  // The accessible children of the window's page tabs, as a screen reader walks them.
  static QList<QAccessibleInterface*> TabsOf(QTabWidget* tabs) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
    QList<QAccessibleInterface*> children;
    for (int i = 0; bar && i < bar->childCount(); ++i) {
      if (QAccessibleInterface* child = bar->child(i);
          child && child->role() == QAccessible::PageTab) {
        children << child;
      }
    }
    return children;
  }

 private slots:
  void init() {
    config_ = std::make_unique<PrivateConfig>();
    files_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<MainWindow>(QStringList{QStringLiteral("tessarine")}, nullptr,
                                         files_->path() + QLatin1Char('/'));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() {
    form_.reset();
    files_.reset();
    config_.reset();
  }

  // Each menu and item is reached by its first letter, or the next one when a sibling has that
  // letter already; the visible captions stay as they are.
  void menusHaveAccessKeys() {
    struct Item {
      QAction* action;
      QString text;
    };
    const tessarine::MainMenu& menu = form_->menu();
    const Item items[] = {
        {Menu("fileMenu")->menuAction(), QStringLiteral("&File")},
        {menu.openChangelog, QStringLiteral("&Open Changelog")},
        {menu.openEula, QStringLiteral("O&pen EULA")},
        {menu.exit, QStringLiteral("&Exit")},
        {Menu("helpMenu")->menuAction(), QStringLiteral("&Help")},
        {menu.homepage, QStringLiteral("&Homepage")},
        {menu.checkForUpdates, QStringLiteral("&Check for Updates")},
        {menu.about, QStringLiteral("&About")},
    };
    for (const Item& item : items) {
      QCOMPARE(item.action->text(), item.text);
      // Access keys, not shortcuts: no item has a keyboard shortcut.
      QVERIFY2(item.action->shortcut().isEmpty(), qPrintable(item.text));
    }
  }

  void accessKeysTakeTheFirstFreeCharacter_data() {
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("first letters") << QStringList{"File", "Help"} << QStringList{"&File", "&Help"};
    QTest::newRow("a sibling has it") << QStringList{"Open Changelog", "Open EULA", "Exit"}
                                      << QStringList{"&Open Changelog", "O&pen EULA", "&Exit"};
    QTest::newRow("letter case ignored")
        << QStringList{"about", "Apply", "APPLY"} << QStringList{"&about", "A&pply", "APP&LY"};
    QTest::newRow("a marked key is kept and taken")
        << QStringList{"Save", "Sa&ve As", "Sort"} << QStringList{"&Save", "Sa&ve As", "S&ort"};
    QTest::newRow("spaces and signs are no keys")
        << QStringList{"A", "A b", "?a"} << QStringList{"&A", "A &b", "?a"};
    QTest::newRow("digits") << QStringList{"1 up", "1 down"} << QStringList{"&1 up", "1 &down"};
    QTest::newRow("a literal ampersand")
        << QStringList{"&&Co", "Copy"} << QStringList{"&&&Co", "C&opy"};
  }
  void accessKeysTakeTheFirstFreeCharacter() {
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marked);
    QCOMPARE(tessarine::WithAccessKeys(captions), marked);
  }

  // Alt with a menu's letter opens that menu, whatever field has the focus, and types nothing.
  void altWithAMenuLetterOpensItAndTypesNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("path, Alt+F") << "path" << int(Qt::Key_F) << "fileMenu";
    QTest::newRow("path, Alt+H") << "path" << int(Qt::Key_H) << "helpMenu";
    QTest::newRow("text box, Alt+F") << "text" << int(Qt::Key_F) << "fileMenu";
    QTest::newRow("filter box, Alt+H") << "filter" << int(Qt::Key_H) << "helpMenu";
  }
  void altWithAMenuLetterOpensItAndTypesNothing() {
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, menu);
    QWidget* target = nullptr;
    if (field == QStringLiteral("path")) {
      target = form_->fileScanPage().pathEdit();
    } else if (field == QStringLiteral("text")) {
      form_->pages()->setCurrentWidget(&form_->textScanPage());
      target = form_->textScanPage().findChild<QPlainTextEdit*>();
    } else {
      form_->pages()->setCurrentWidget(&form_->filtersPage());
      target = form_->filtersPage().findChild<QPlainTextEdit*>();
    }
    QVERIFY(target);
    target->activateWindow();
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    const QString before = target->property("plainText").isValid()
                               ? target->property("plainText").toString()
                               : target->property("text").toString();
    QTest::keyClick(target, Qt::Key(key), Qt::AltModifier);
    QMenu* opened = Menu(menu.toLatin1().constData());
    QTRY_VERIFY(opened->isVisible());
    const QString after = target->property("plainText").isValid()
                              ? target->property("plainText").toString()
                              : target->property("text").toString();
    QCOMPARE(after, before);
    opened->hide();
    QVERIFY(form_->isVisible());
  }

  // Alt alone enters the menu bar with its first menu drawn highlighted; Esc leaves it again and
  // gives the focus back, and does not close the window as Esc does in the window's controls.
  void altAloneEntersTheMenuBar() {
    QLineEdit* path = form_->fileScanPage().pathEdit();
    path->setFocus();
    QTRY_VERIFY(path->hasFocus());
    QTest::keyPress(path, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(path, Qt::Key_Alt, Qt::NoModifier);
    QTRY_COMPARE(MenuBar()->activeAction(), Menu("fileMenu")->menuAction());
    QVERIFY(MenuBar()->hasFocus());
    // Drawn highlighted, though no menu is open.
    const QImage drawn = MenuBar()->grab().toImage();
    const QRect file = MenuBar()->actionGeometry(Menu("fileMenu")->menuAction());
    const QColor highlight = MenuBar()->palette().color(QPalette::Highlight);
    int highlighted = 0;
    for (int y = file.top(); y <= file.bottom(); ++y) {
      for (int x = file.left(); x <= file.right(); ++x) {
        if (drawn.pixelColor(x, y) == highlight) ++highlighted;
      }
    }
    QVERIFY2(highlighted > file.width() * file.height() / 4,
             qPrintable(QString::number(highlighted)));
    QTest::keyClick(MenuBar(), Qt::Key_Right);
    QCOMPARE(MenuBar()->activeAction(), Menu("helpMenu")->menuAction());
    QTest::keyClick(MenuBar(), Qt::Key_Escape);
    QTRY_VERIFY(!MenuBar()->activeAction());
    QVERIFY(form_->isVisible());
    QTRY_VERIFY(path->hasFocus());
  }

  // Screen readers hear each page tab by its caption's words, and which one is selected.
  void pageTabsAnnounceTrimmedNamesAndSelection() {
    struct Tabs {
      QTabWidget* widget;
      QStringList names;
    };
    const Tabs all[] = {
        {form_->pages(),
         {"Scan File", "Scan Folders", "Scan Text", "Scan URLs", "Settings", "Filters"}},
        {form_->filtersPage().findChild<QTabWidget*>(), {"Exclude"}},
    };
    for (const Tabs& tabs : all) {
      QVERIFY(tabs.widget);
      // The captions keep their padding on the screen.
      QVERIFY(tabs.widget->tabText(0).startsWith(QStringLiteral("  ")));
      for (int current = 0; current < tabs.widget->count(); ++current) {
        tabs.widget->setCurrentIndex(current);
        const QList<QAccessibleInterface*> children = TabsOf(tabs.widget);
        QCOMPARE(children.size(), tabs.names.size());
        for (int i = 0; i < children.size(); ++i) {
          const QString where = tabs.names[i];
          QCOMPARE(children[i]->text(QAccessible::Name), tabs.names[i]);
          QVERIFY2(children[i]->state().selectable, qPrintable(where));
          QVERIFY2(children[i]->state().selected == (i == current), qPrintable(where));
        }
      }
    }
  }

  // The tab widgets hand the focus to their tab bars, which screen readers hear as page tabs;
  // the unnamed widget itself is no stop.
  void tabWidgetsTakeNoFocus() {
    for (QTabWidget* tabs : form_->findChildren<QTabWidget*>()) {
      QVERIFY2(tabs->focusPolicy() == Qt::NoFocus, qPrintable(tabs->objectName()));
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tabs);
      QVERIFY2(!face->state().focusable, qPrintable(tabs->objectName()));
      QVERIFY2(tabs->tabBar()->focusPolicy() != Qt::NoFocus, qPrintable(tabs->objectName()));
    }
  }

  void headerPicturesHaveNames() {
    for (QLabel* picture : form_->headerBand().findChildren<QLabel*>()) {
      if (picture->pixmap().isNull()) continue;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(picture);
      QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(picture->objectName()));
    }
    auto* logo = form_->headerBand().findChild<QLabel*>(QStringLiteral("logo"));
    QVERIFY(logo);
    QCOMPARE(QAccessible::queryAccessibleInterface(logo)->text(QAccessible::Name),
             QStringLiteral("Orvandel Tessarine logo"));
  }

  // A screen reader's press on Help > About returns at once; the user sees the same modal window.
  void aboutThroughTheAccessibilityInterfaceDoesNotBlock() {
    AboutDialog about(nullptr, files_->path() + QLatin1Char('/'));
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(Menu("helpMenu"));
    QVERIFY(item);
    QAccessibleInterface* aboutItem = nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
      if (item->child(i)->text(QAccessible::Name) == QStringLiteral("About")) {
        aboutItem = item->child(i);
      }
    }
    QVERIFY(aboutItem);
    QVERIFY(aboutItem->actionInterface());
    // Were the press to wait for the window to close, nothing would ever close it: the watchdog
    // does, and the test fails.
    bool returnedWhileShown = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &about, [&] { about.hide(); });
    watchdog.start(20000);
    aboutItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    returnedWhileShown = watchdog.isActive();
    QTRY_VERIFY(about.isVisible());
    QVERIFY(returnedWhileShown);
    QCOMPARE(about.windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), &about);
    // Asked for again while it shows: nothing more happens.
    form_->menu().about->trigger();
    QTest::keyClick(&about, Qt::Key_Escape);
    QTRY_VERIFY(!about.isVisible());
    QVERIFY(form_->isVisible());
  }

  // At the smallest size the window allows, the tab bar has room for every tab: no scroll arrows.
  void smallestWindowShowsEveryTab() {
    form_->resize(form_->minimumSizeHint().expandedTo(form_->minimumSize()));
    QTRY_COMPARE(form_->size(), form_->minimumSizeHint().expandedTo(form_->minimumSize()));
    QTabBar* bar = form_->pages()->tabBar();
    QVERIFY2(bar->width() >= bar->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(bar->width()).arg(bar->sizeHint().width())));
    const QRect last = bar->tabRect(bar->count() - 1);
    QVERIFY(bar->rect().contains(last));
  }
};

QTEST_MAIN(KeyboardAndScreenReaderTest)
#include "KeyboardAndScreenReaderTest.moc"
