// The update check's two triggers and its report: the menu item checks at once and reports every
// outcome; the automatic check, one second after start-up when the Settings page asks for it,
// reports a new version only. A new version is offered in the new-version window, which opens
// the product page on Yes. Owned by the main window. UI thread only.
#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

namespace tessarine {

class HandlerGuard;
class SettingsPage;
enum class UpdateOutcome;

class UpdateNotifier : public QObject {
  Q_OBJECT
 public:
  // window: where the new-version window is centred; it outlives this.
  UpdateNotifier(QWidget* window, const SettingsPage& settings, HandlerGuard& guard);

  // The menu item: a check whose every outcome is reported.
  void CheckNow();
  // Start-up's last step: the one-shot timer of the automatic check starts.
  void StartTimer();
  // A check's result, as the worker hands it over. An outcome counts as one of a manual check
  // when the last check started was the menu item's.
  void Report(UpdateOutcome outcome, const QString& text);

  QTimer* updateCheckTimer() const { return updateCheckTimer_; }

 private:
  // The timer's one tick: the automatic check, if the option is on.
  void CheckAutomatically();
  void StartCheck(bool manual);

  QWidget* window_;
  const SettingsPage& settings_;
  HandlerGuard& guard_;
  QTimer* updateCheckTimer_ = nullptr;
  bool manualCheck_ = false;
};

}  // namespace tessarine
