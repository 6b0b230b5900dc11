/*
 * Gives captions access keys and makes tab bars readable to screen readers. WithAccessKeys works
 * on plain strings, and AssignAccessKeys carries its result over to actions. For tabs,
 * AnnounceTrimmedTabNames installs a factory through which Qt obtains an AccessibleTabBar for a
 * tab bar; that object makes an AccessibleTab for an index when first asked and keeps it until its
 * own end. The tab objects store no state of the tabs but read it from the bar at each call.
 */
#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <utility>

namespace tessarine {

namespace {

// The position of the character a caption marks as its access key, or -1.
qsizetype MarkedKey(const QString& caption) {
  // The loop stops before the last character, so a lone ampersand at the end marks nothing.
  // "&File" gives 1; in "A && &B" the pair is skipped and the result is 6.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] != QLatin1Char('&')) return i + 1;
    ++i;  // "&&" is a literal ampersand
  }
  return -1;
}

// One tab of a tab bar as screen readers meet it: a page tab named by its caption's words,
// selectable, selected while it is the current one, and pressed to switch to it.
class AccessibleTab : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleTab(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  int index() const { return index_; }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  // False once the bar is destroyed or has too few tabs for this index. Screen readers may hold on
  // to the object that long, so the methods that use the tab check this first.
  bool isValid() const override { return bar_ && index_ < bar_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const bool current = bar_->currentIndex() == index_;
    state.selectable = true;
    state.selected = current;
    state.focusable = bar_->focusPolicy() != Qt::NoFocus;
    // The bar takes keyboard focus as a whole; only its current tab reports it.
    state.focused = current && bar_->hasFocus();
    state.disabled = !bar_->isEnabled() || !bar_->isTabEnabled(index_);
    state.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
    state.offscreen = !bar_->rect().intersects(bar_->tabRect(index_));
    return state;
  }
  QRect rect() const override {
    if (!isValid()) return QRect();
    // tabRect is relative to the bar, but callers expect screen coordinates.
    const QRect tab = bar_->tabRect(index_);
    return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
  }
  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return QString();
    if (kind == QAccessible::Name) {
      // An accessible name set on the bar wins; otherwise the caption is trimmed, so "  Text " is
      // read as "Text".
      const QString name = bar_->accessibleTabName(index_);
      return name.isEmpty() ? bar_->tabText(index_).trimmed() : name;
    }
    if (kind == QAccessible::Description) return bar_->tabToolTip(index_);
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(bar_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && isValid() && bar_->isTabEnabled(index_)) {
      bar_->setCurrentIndex(index_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null when the bar is destroyed, which isValid() relies on.
  QPointer<QTabBar> bar_;
  int index_;
};

// A tab bar whose tabs are AccessibleTabs. Qt's own gives its tabs no selected state.
class AccessibleTabBar : public QAccessibleWidget {
 public:
  explicit AccessibleTabBar(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  // The tabs' interfaces belong to no QObject whose destruction would release them, so they are
  // deleted here.
  ~AccessibleTabBar() override {
    for (const QAccessible::Id id : std::as_const(tabs_))
      QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= bar()->count()) return nullptr;
    // An index keeps one interface for good. If the bar loses tabs, the entry stays and reports
    // itself invalid until a tab has that index again.
    if (const auto known = tabs_.constFind(index); known != tabs_.constEnd()) {
      return QAccessible::accessibleInterface(*known);
    }
    auto* tab = new AccessibleTab(bar(), index);
    // Registering gives the interface an id and hands it to Qt's cache, so the table stores the id
    // and not the pointer.
    tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The role and parent checks come first because they are what justifies the cast below.
    if (!child || child->role() != QAccessible::PageTab || child->parent() != this) return -1;
    return static_cast<const AccessibleTab*>(child)->index();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
  }

 private:
  QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }

  mutable QHash<int, QAccessible::Id> tabs_;  // the tabs' interfaces, made on first use
};

// Qt asks with the object's class name and then those of its base classes, so a class derived from
// QTabBar can arrive here too. Null lets Qt go on to other factories.
QAccessibleInterface* TabBarAccessibleFactory(const QString& className, QObject* object) {
  if (object && object->isWidgetType() && className == QLatin1String("QTabBar")) {
    return new AccessibleTabBar(static_cast<QTabBar*>(object));
  }
  return nullptr;
}

}  // namespace

// Works in two passes, so that no caption is given a key that a later one already marks. {"Copy",
// "&Close", "Cut"} becomes {"C&opy", "&Close", "C&ut"}: C is taken from the start, then O. Case is
// ignored, and a caption with no free letter or digit stays unmarked.
QStringList WithAccessKeys(const QStringList& captions) {
  QSet<QChar> taken;
  for (const QString& caption : captions) {
    if (const qsizetype key = MarkedKey(caption); key >= 0) taken.insert(caption[key].toUpper());
  }
  QStringList result;
  for (const QString& caption : captions) {
    QString marked = caption;
    if (MarkedKey(caption) < 0) {
      for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c.isLetterOrNumber() && !taken.contains(c.toUpper())) {
          taken.insert(c.toUpper());
          marked.insert(i, QLatin1Char('&'));
          break;
        }
      }
    }
    result << marked;
  }
  return result;
}

void AssignAccessKeys(const QList<QAction*>& actions) {
  QList<QAction*> items;
  QStringList captions;
  for (QAction* action : actions) {
    // Separators are left out of both lists, so that items and captions keep matching indexes.
    if (action->isSeparator()) continue;
    items << action;
    captions << action->text();
  }
  const QStringList marked = WithAccessKeys(captions);
  for (qsizetype i = 0; i < items.size(); ++i) items[i]->setText(marked[i]);
}

void AnnounceTrimmedTabNames(QTabWidget* tabs) {
  // Installed after Qt's own factories, so asked first.
  static const bool factoryInstalled = [] {
    // Runs once per process, however many tab widgets are passed in. Qt caches interfaces, so a
    // tab bar that was queried before this keeps the one it has.
    QAccessible::installFactory(&TabBarAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  // Covers the tabs present now; one added or renamed later needs another call to have its name
  // set.
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->tabBar()->setAccessibleTabName(i, tabs->tabText(i).trimmed());
  }
  // The widget passes a focus policy on to its tab bar, which keeps its own.
  const Qt::FocusPolicy barPolicy = tabs->tabBar()->focusPolicy();
  tabs->setFocusPolicy(Qt::NoFocus);
  tabs->tabBar()->setFocusPolicy(barPolicy);
}

}  // namespace tessarine
