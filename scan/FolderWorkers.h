// The folder scan's worker threads: each runs one walk (ScanFolderTree) into its own hand-over
// queue. FolderScanWorkers owns the threads it starts; its end is the one shutdown path: it
// sets the folder stop request and joins every worker, so that no worker outlives what it reads.
// The worker reads only its FolderScanOptions, the file system, and what their context points
// at: the owner's stop flags and exclusion filter, which the owner keeps until this has ended.
// Start and JoinAll: the owner's thread (the UI thread in the window).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Result.h"
#include "scan/FolderQueue.h"
#include "scan/FolderWalk.h"

namespace tessarine {

// The worker thread's body: ScanFolderTree into the queue, then queue->Finish().
void FolderScanWorker(FolderScanOptions options, std::shared_ptr<FolderScanSink> queue);

class FolderScanWorkers {
 public:
  // stopRequest: the owner's folder stop request, which every worker's stop token watches; it
  // outlives this.
  explicit FolderScanWorkers(std::atomic<bool>& stopRequest) : stopRequest_(stopRequest) {}
  // Asks every worker still running to end (sets the stop request) and waits for each; each
  // ends at its next check.
  ~FolderScanWorkers();
  FolderScanWorkers(const FolderScanWorkers&) = delete;
  FolderScanWorkers& operator=(const FolderScanWorkers&) = delete;

  // Starts FolderScanWorker on a thread of its own; fails when no thread can be started. The
  // thread shares ownership of the queue, so the caller may drop it at any time. Workers whose
  // walk is over are joined here, so they never pile up. When the scan reads documents, the
  // readers' libraries are set up here first, on the calling thread.
  Status Start(FolderScanOptions options, std::shared_ptr<FolderScanSink> queue);

  // Waits until every worker started so far has ended.
  void JoinAll();

 private:
  std::atomic<bool>& stopRequest_;
  std::mutex mutex_;
  // guarded by mutex_: each running thread with its queue
  std::vector<std::pair<std::thread, std::shared_ptr<FolderScanSink>>> running_;
};

}  // namespace tessarine
