#include "update/UpdateCheck.h"

#include <QCoreApplication>
#include <QObject>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/Text.h"

namespace tessarine {

namespace {

// The file of the running program, even when it has been moved or replaced since it started.
constexpr char kRunningProgram[] = "/proc/self/exe";

std::atomic<int> runningChecks{0};

// Where workers post their results: an object of the UI thread that lives as long as the
// application object. The lock and the pointer are never destroyed, so that a worker still
// running while the program ends finds them intact and posts nothing.
std::mutex& HandOverLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
QObject* handOverTarget = nullptr;  // guarded by HandOverLock()

class HandOver : public QObject {
 public:
  explicit HandOver(QObject* application) : QObject(application) {}
  ~HandOver() override {
    std::lock_guard<std::mutex> lock(HandOverLock());
    handOverTarget = nullptr;
  }
};

void EnsureHandOver() {
  std::lock_guard<std::mutex> lock(HandOverLock());
  if (!handOverTarget && QCoreApplication::instance()) {
    handOverTarget = new HandOver(QCoreApplication::instance());
  }
}

UpdateResultHandler& CurrentResultHandler() {
  static UpdateResultHandler handler;
  return handler;
}

}  // namespace

UpdateCheckSettings& UpdateSettings() {
  static UpdateCheckSettings settings;
  return settings;
}

int CountOccurrences(const QString& sub, const QString& text) {
  if (sub.isEmpty()) return 0;
  int count = 0;
  for (qsizetype at = text.indexOf(sub); at >= 0; at = text.indexOf(sub, at + sub.size())) {
    ++count;
  }
  return count;
}

UpdateCheckResult CheckForUpdate(const UpdateCheckSettings& settings) {
  const std::string body =
      HttpRequest(settings.host, settings.path, "GET", "Connection: close", std::nullopt,
                  settings.useHttps, settings.timeoutSeconds, settings.http);
  // The whole trimmed body is the version text: a line break inside it stays part of it.
  const std::string_view trimmed = Trim(body);
  const QString serverText =
      QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size()));
  if (CountOccurrences(QStringLiteral("."), serverText) != 3) {
    return {UpdateOutcome::CheckFailed, {}};
  }
  // Digits and dots only: nothing to trim.
  const QString runningText = GetFileVersionText(QString::fromLatin1(kRunningProgram));
  if (serverText == runningText) return {UpdateOutcome::UpToDate, {}};
  return {UpdateOutcome::NewVersion, serverText};
}

void RunUpdateCheck(UpdateCheckSettings settings) {
  const UpdateCheckResult result = CheckForUpdate(settings);
  {
    std::lock_guard<std::mutex> lock(HandOverLock());
    if (handOverTarget) {
      QMetaObject::invokeMethod(
          handOverTarget, [result] { DeliverUpdateResult(result.outcome, result.text); },
          Qt::QueuedConnection);
    }
  }
  runningChecks.fetch_sub(1);
}

void DeliverUpdateResult(UpdateOutcome outcome, const QString& text) {
  // A copy: the handler may start another check, which replaces the stored one while it runs.
  const UpdateResultHandler handler = CurrentResultHandler();
  if (handler) handler(outcome, outcome == UpdateOutcome::NewVersion ? text : QString());
}

void StartUpdateCheck(UpdateResultHandler handler) {
  CurrentResultHandler() = std::move(handler);
  EnsureHandOver();
  runningChecks.fetch_add(1);
  try {
    std::thread(RunUpdateCheck, UpdateSettings()).detach();
  } catch (const std::system_error&) {
    runningChecks.fetch_sub(1);
    throw;
  }
}

int RunningUpdateChecks() {
  return runningChecks.load();
}

}  // namespace tessarine
