// The process-wide state, all of it in one place: the stop flags, the exclusion filter's switch,
// the current exclusion list and top-level-domain lists, the hook that lets the window run its
// pending events in the middle of long work, the program's own directory and its data folder. (The
// window's own process-wide records, the maker's addresses and the update check's settings, live in
// update/MakerSites.h: this layer knows nothing of them.)
// Flags: written by the UI thread, read anywhere (atomic). Lists: immutable snapshots; the
// pointer to the current one is guarded by one lock each, and a reader keeps the snapshot it took
// for as long as it needs it. The pump hook is installed once by the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace tessarine {

class ExcludeSnapshot;
class TldLists;

// Set by the Stop buttons of the file, text and URL scans; cleared when any scan starts.
extern std::atomic<bool> StopFlag;
// Set when the main window starts to close; never cleared.
extern std::atomic<bool> ClosingFlag;
// The folder scan's own stop request: set by its Stop button, cleared by its Scan command.
// Separate from StopFlag, so that stopping a folder scan leaves the scans of other pages alone.
extern std::atomic<bool> FolderStopRequest;
// Mirrors the filter's check box; off until the stored setting or a click turns it on.
extern std::atomic<bool> ExcludeEnabled;

// The current exclusion list; empty until one is made current.
std::shared_ptr<const ExcludeSnapshot> ExcludeList();
// Makes a new exclusion list current (an empty one for nullptr); a test already running
// finishes on the list it started with.
void ReplaceExcludeList(std::shared_ptr<const ExcludeSnapshot> list);

// The current top-level-domain lists; empty (no address is valid) until lists are loaded.
std::shared_ptr<const TldLists> CurrentTldLists();
// Makes new lists current (empty ones for nullptr); an extraction already running finishes on
// the lists it started with.
void ReplaceTldLists(std::shared_ptr<const TldLists> lists);

using PumpHook = void (*)();

// Records the calling thread as the UI thread and the hook that runs its pending events.
// Passing nullptr removes the hook.
void InstallPumpUiEvents(PumpHook hook);

// Runs the UI events pending for the UI thread; nothing on other threads or before a hook is
// installed.
void PumpUiEvents();

// True when PumpUiEvents runs events on the calling thread: it is the UI thread and a hook is
// installed.
bool PumpsUiEvents();

// True when ClosingFlag, StopFlag or the caller's own request (when given) is set.
inline bool StopRequested(const std::atomic<bool>* ownRequest) {
  return ClosingFlag.load(std::memory_order_relaxed) || StopFlag.load(std::memory_order_relaxed) ||
         (ownRequest && ownRequest->load(std::memory_order_relaxed));
}

// The directory of the running program file with a trailing "/", read afresh at each call.
std::string GetAppDir();

// Where the read-only data files (GTLD.db, CTLD.db, Changelog.txt, Eula.txt) are, with a
// trailing "/": DataDirFor(GetAppDir()).
std::string GetDataDir();

// The folder above appDir (ending in "/"), as <prefix>/ is above <prefix>/bin/: found by name,
// not through "..", so that paths made from it stay readable in messages. "" when there is none.
std::string PrefixDirFor(const std::string& appDir);

// The data folder of a program in appDir (ending in "/"): appDir itself when GTLD.db is there, as
// in the build folder or a copied program; else appDir/../share/tessarine/ when that is a folder,
// as in an installed tree; else appDir.
std::string DataDirFor(const std::string& appDir);

// Puts every flag and list above back as the process starts: for tests, between cases, while no
// scan runs. The pump hook is wiring rather than state, and stays: whoever installs one removes it.
void ResetProcessState();

}  // namespace tessarine
