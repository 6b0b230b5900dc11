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

// What a check found out.
enum class UpdateOutcome {
  CheckFailed,  // no valid version text came back
  UpToDate,     // the server's text is the running version's
  NewVersion,   // the server's text differs: it goes along with the outcome
};

struct UpdateCheckSettings {
  std::string host;        // the download server
  std::string path;        // the version text's path on it
  QString productPageUrl;  // opened when the user asks for a new version
  bool useHttps = true;
  int timeoutSeconds = 3;  // no trigger changes it
  // How the request is made beyond the above; the program keeps the defaults, tests trust a
  // certificate authority of their own here.
  HttpOptions http;
};

// The process-wide record that each trigger fills before a start; a worker takes a copy.
// UI thread only.
UpdateCheckSettings& UpdateSettings();

struct UpdateCheckResult {
  UpdateOutcome outcome = UpdateOutcome::CheckFailed;
  QString text;  // the server's version text with NewVersion, else empty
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
void RunUpdateCheck(UpdateCheckSettings settings);

// Receives a result on the UI thread.
using UpdateResultHandler = std::function<void(UpdateOutcome outcome, const QString& text)>;

// Runs on the UI thread when a worker's result arrives: passes it to the handler that the last
// StartUpdateCheck stored, with the text only for NewVersion.
void DeliverUpdateResult(UpdateOutcome outcome, const QString& text);

// Stores handler as the one that receives results, replacing any earlier one, and starts a
// check on a detached worker with a copy of UpdateSettings(). Returns at once. UI thread only;
// needs the application object, which is where results are delivered: once it is gone, a
// result is dropped.
void StartUpdateCheck(UpdateResultHandler handler);

// Checks whose worker has not ended yet. A program that ends with one still running must not
// run its exit-time clean-up under the worker's feet.
int RunningUpdateChecks();

}  // namespace tessarine
