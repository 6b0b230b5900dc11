// What the keyboard and screen readers need of the window beyond each control's own: access keys
// for the menus, and page tabs that announce their words and which one is selected while the
// tab widget itself stays out of the focus chain. UI thread only.
#pragma once

#include <QList>
#include <QStringList>

class QAction;
class QTabWidget;

namespace tessarine {

// The captions with an access key each, as the desktop the window's layout comes from assigned
// them: the first letter or digit of a caption that no caption before it has taken, marked with
// "&". A caption that marks its own key keeps it; one with no free character gets none.
QStringList WithAccessKeys(const QStringList& captions);

// Gives the actions of one menu (or of the menu bar) their access keys. Separators are skipped.
void AssignAccessKeys(const QList<QAction*>& actions);

// Screen readers hear each tab by its caption without the visual padding; the captions on the
// screen keep it. The tab widget hands the focus to its tab bar and takes none itself.
void AnnounceTrimmedTabNames(QTabWidget* tabs);

}  // namespace tessarine
