// The update check: the maker's download server is asked for the current version text on a
// worker thread, which hands its result to the UI thread as a queued call; the result handler
// given to StartUpdateCheck then runs there. Nothing but the result travels between the two.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <string>

#include "scan/Http.h"

namespace tessarine {

// Result codes of a check.
inline constexpr int UpdateCheckFailed = 4917;   // no valid version text came back
inline constexpr int UpdateNotAvailable = 4918;  // the server's text is the running version's
inline constexpr int UpdateAvailable = 4919;     // the server's text differs: it goes along

struct UpdateCheckSettings {
  std::string UpdateHost;
  std::string UpdatePath;
  QString ProductPageUrl;
  bool UpdateUseHttps = true;
  int UpdateTimeoutSeconds = 3;
  // How the request is made beyond the above; the program keeps the defaults, tests trust a
  // certificate authority of their own here.
  HttpOptions Http;
};

// The process-wide record that each trigger fills before a start; a worker takes a copy.
// UI thread only.
UpdateCheckSettings& UpdateSettings();

struct UpdateCheckResult {
  int code = UpdateCheckFailed;
  QString text;  // the server's version text with UpdateAvailable, else empty
};

// Non-overlapping occurrences of sub in text; 0 for an empty sub.
int CountOccurrences(const QString& sub, const QString& text);

// "major.minor.release.build" from the version record carried by the program file fileName;
// empty when the file has none or cannot be read.
QString GetFileVersionText(const QString& fileName);

// Asks the server and compares its text with the running program's. Blocks for the request;
// runs on the worker thread.
UpdateCheckResult CheckForUpdate(const UpdateCheckSettings& settings);

// The worker thread's body: the check, then the hand-over of its result to the UI thread.
void UpdateCheckWorker(UpdateCheckSettings settings);

// Receives a result on the UI thread.
using UpdateResultProc = std::function<void(int code, const QString& text)>;

// Runs on the UI thread when a worker's result arrives: passes it to UpdateResultHandler.
void UpdateTimerProc(int code, const QString& text);

// Stores handler as the one that receives results, replacing any earlier one, and starts a
// check on a detached worker with a copy of UpdateSettings(). Returns at once. UI thread only;
// needs the application object, which is where results are delivered: once it is gone, a
// result is dropped.
void StartUpdateCheck(UpdateResultProc handler);

// Checks whose worker has not ended yet. A program that ends with one still running must not
// run its exit-time clean-up under the worker's feet.
int RunningUpdateChecks();

}  // namespace tessarine
