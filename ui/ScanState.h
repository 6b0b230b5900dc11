// ScanState: what the main window's scans share, the window being the program that owns it: the
// stop requests, the exclusion filter with its switch, the top-level-domain lists and the pump of
// the window's events. One per window, made on the UI thread and declared before the window's
// folder workers, so that it outlives every worker that reads it. The flags are written on the
// UI thread and read anywhere (atomics); the filter's list is swapped whole under the filter's
// lock; the lists are set at start-up, on the UI thread, and handed to each scan as a snapshot.
#pragma once

#include <atomic>
#include <memory>

#include "engine/EventPump.h"
#include "engine/Exclude.h"
#include "engine/Extract.h"
#include "engine/Validation.h"

namespace tessarine {

struct ScanState {
  ScanState();

  // The file, text and URL scans' one stop request: set by the Stop of any of those pages, so
  // that it stops every scan running (they nest on the UI thread), the folder scan too; cleared
  // by every Scan command, the folder's too.
  std::atomic<bool> stop{false};
  // Set when the window starts to close; never cleared. Ends every scan and every wait.
  std::atomic<bool> closing{false};
  // The folder scan's own request: set by its Stop and when the window's folder workers end,
  // cleared by its Scan command. Leaves the scans of the other pages alone.
  std::atomic<bool> folderStop{false};
  // Mirrors the filter's check box and holds the list that the filter box makes.
  ExcludeFilter exclude;
  // Loaded at start-up; empty (no address is valid) until then.
  std::shared_ptr<const TldLists> tlds;
  // Runs the window's pending events; made for the thread that makes the window.
  EventPump pump;

  // What the file, text and URL scans extract with: ended by closing or their Stop.
  ExtractContext PageScan() const;
  // What the folder scan extracts with: also ended by its own request.
  ExtractContext FolderScan() const;
};

}  // namespace tessarine
