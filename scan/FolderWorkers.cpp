#include "scan/FolderWorkers.h"

#include <exception>

#include "read/ReadModule.h"

namespace tessarine {

void FolderScanWorker(FolderScanOptions options, std::shared_ptr<FolderScanSink> queue) {
  try {
    ScanFolderTree(options, *queue);
  } catch (...) {
    // Out of memory while listing a huge folder: the walk ends, what was found stays.
  }
  queue->Finish();
}

FolderScanWorkers::~FolderScanWorkers() {
  stopRequest_ = true;
  JoinAll();
}

Status FolderScanWorkers::Start(FolderScanOptions options, std::shared_ptr<FolderScanSink> queue) {
  // On the owner's thread, before any thread of the scan exists.
  if (options.readDocuments) PrepareDocumentReadersOnDemand();
  std::vector<std::thread> ended;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = running_.begin(); it != running_.end();) {
      if (it->second->Finished()) {
        ended.push_back(std::move(it->first));
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
    // Room first: once the thread runs, nothing may throw before it is held in the list.
    running_.reserve(running_.size() + 1);
    running_.emplace_back(std::thread(FolderScanWorker, std::move(options), queue), queue);
  } catch (const std::exception& error) {
    for (auto& thread : ended) thread.join();
    return Status::Failure(error.what());
  }
  for (auto& thread : ended) thread.join();
  return {};
}

void FolderScanWorkers::JoinAll() {
  decltype(running_) running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running.swap(running_);
  }
  for (auto& worker : running) worker.first.join();
}

}  // namespace tessarine
