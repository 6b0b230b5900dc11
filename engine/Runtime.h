// Process-wide state that every scan reads: the stop flags, the hook that lets the window run
// its pending events in the middle of long work, the program's own directory and its data folder.
// StopFlag and ClosingFlag are written by the UI thread and read anywhere (atomic). The pump
// hook is installed once by the UI thread; PumpUiEvents does nothing on any other thread.
#pragma once

#include <atomic>
#include <string>

namespace tessarine {

// Set by the Stop buttons of the file, text and URL scans; cleared when any scan starts.
extern std::atomic<bool> StopFlag;
// Set when the main window starts to close; never cleared.
extern std::atomic<bool> ClosingFlag;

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

// The data folder of a program in appDir (ending in "/"): appDir itself when GTLD.db is there, as
// in the build folder or a copied program; else appDir/../share/tessarine/ when that is a folder,
// as in an installed tree; else appDir.
std::string DataDirFor(const std::string& appDir);

}  // namespace tessarine
