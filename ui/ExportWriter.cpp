/*
 * Runs an export at once on the caller's thread or queues it on a one-thread pool; pending_ rises
 * before a job is queued and falls as its last step, so a small export cannot overtake a queued
 * one.
 */
#include "ui/ExportWriter.h"

#include <utility>

namespace tessarine {

bool WriteUtf8File(const QString& fileName, const Utf8Part& part, bool lineBreak, QString* error) {
  return WriteWhole(
      fileName,
      [&](QIODevice& file) {
        // A short write counts as failure, so the commit is not reached and the old file stays.
        return part.WriteTo(file) && (!lineBreak || file.write("\r\n", 2) == 2);
      },
      error);
}

ExportWriter::ExportWriter() {
  pool_.setMaxThreadCount(1);
  pool_.setObjectName(QStringLiteral("ExportWriter"));
}

// Waiting here keeps jobs from touching pending_, which is destroyed before the pool.
ExportWriter::~ExportWriter() {
  // Failures reported after this are dropped with the notifier's posted events.
  WaitForAll();
}

void ExportWriter::Write(Utf8Part part, bool lineBreak, const QString& fileName, Failed failed) {
  if (pending_.load() == 0 && part.size() <= kInPlaceBytes) {
    QString error;
    if (!WriteUtf8File(fileName, part, lineBreak, &error) && failed) failed(error);
    return;
  }
  ++pending_;
  pool_.start([this, part = std::move(part), lineBreak, fileName, failed = std::move(failed)] {
    QString error;
    if (!WriteUtf8File(fileName, part, lineBreak, &error) && failed) {
      QMetaObject::invokeMethod(
          &notifier_, [failed, error] { failed(error); }, Qt::QueuedConnection);
    }
    --pending_;
  });
}

void ExportWriter::WaitForAll() {
  pool_.waitForDone();
}

}  // namespace tessarine
