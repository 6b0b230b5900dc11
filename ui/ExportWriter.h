// ExportWriter: writes the result panes' exports to their files on a thread of its own, so that
// the window goes on answering while hundreds of megabytes go to disk. Exports are written one
// after the other in the order given: two exports to one name end with the later one's text.
// A small export given while none is waiting is written at once on the caller's thread, where
// it costs less than the hand-over, and the file is complete when the Export command returns.
// The writer's end waits for every export given: closing the window never cuts one short.
// Write and the failure callbacks: the UI thread.
#pragma once

#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>

#include "ui/ResultBox.h"

namespace tessarine {

class ExportWriter {
 public:
  // Called with the system's reason when an export could not be written.
  using Failed = std::function<void(const QString& error)>;

  ExportWriter();
  ~ExportWriter();
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  // Replaces the file with the part, and one CR LF after it when lineBreak is set, or leaves
  // the file as it was; on failure, calls failed on this thread, at once or once the write has
  // ended. The part shares the box's text, so the box may take lines or be cleared meanwhile.
  void Write(Utf8Part part, bool lineBreak, const QString& fileName, Failed failed);
  // True while an export is waiting or being written.
  bool Busy() const { return pending_.load() > 0; }
  // Returns once every export given has been written or has failed.
  void WaitForAll();

  // Exports of up to this many bytes are written on the caller's thread when none is waiting.
  static constexpr qsizetype kInPlaceBytes = qsizetype{1} << 20;

 private:
  QObject notifier_;  // where failures are reported: on the UI thread, and not after the end
  QThreadPool pool_;  // one thread: the exports in the order given
  std::atomic<int> pending_{0};
};

// Replaces the file with what write puts into it, or leaves it as it was: a save file writes
// beside the old file and replaces it only once everything is written, so that a write that
// fails never leaves the user's file half written. Gives false and the system's reason then.
template <typename Write>
bool WriteWhole(const QString& fileName, Write&& write, QString* error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || !write(file) || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// Replaces the file with the part and one CR LF after it when lineBreak is set, or leaves it as
// it was. Gives false and the system's reason when the file cannot be written. Any thread.
bool WriteUtf8File(const QString& fileName, const Utf8Part& part, bool lineBreak,
                   QString* error = nullptr);

}  // namespace tessarine
