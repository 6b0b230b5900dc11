// The Scan Folders page: every file under a folder that passes the mask and the Settings page's
// rules, walked and read on the folder scan's worker threads (scan/FolderWorkers.h), which queue
// what they find; this page's wait loop takes the queue into the result box on the UI thread,
// where the duplicate test is made. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/ScanPage.h"

class QLineEdit;
class QPushButton;

namespace tessarine {

class FolderScanWorkers;

class FolderScanPage : public ScanPage {
  Q_OBJECT
 public:
  explicit FolderScanPage(const ScanPageServices& services);
  // Asks every worker of the page's scans to stop and waits for it.
  ~FolderScanPage() override;

  // Picks the folder to scan with the folder picker.
  void Browse();
  // Scans the folder that the path names; warns when there is none. Returns when the walk has
  // ended or the window started to close.
  void Scan();
  // Asks the running folder scan, and no other, to stop.
  void Stop();

  // Stop is disabled while no folder scan runs.
  void Shown() override;

  QPushButton* browseButton() const { return browseButton_; }
  QLineEdit* maskEdit() const { return maskEdit_; }

  // For tests: watches every folder walk this page starts from now on (see
  // FolderScanOptions::fileReached). The program sets none.
  void SetFolderWalkObserver(std::function<void(const std::string& path)> observer) {
    folderWalkObserver_ = std::move(observer);
  }
  // For tests: watches every file and nested member as its reading begins, on the thread that
  // reads it (see ScanProgress::sourceReached). The program sets none.
  void SetFolderSourceObserver(std::function<void(const std::string& source)> observer) {
    folderSourceObserver_ = std::move(observer);
  }

 private:
  QLineEdit* folderPathEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QLineEdit* maskEdit_ = nullptr;
  std::function<void(const std::string& path)> folderWalkObserver_;
  std::function<void(const std::string& source)> folderSourceObserver_;
  std::unique_ptr<FolderScanWorkers> workers_;
};

}  // namespace tessarine
