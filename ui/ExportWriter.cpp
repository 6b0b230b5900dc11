#include "ui/ExportWriter.h"

#include <QSaveFile>
#include <utility>

namespace tessarine {

bool WriteUtf8File(const QString& fileName, const Utf8Part& part, bool lineBreak, QString* error) {
  // A save file writes beside the old file and replaces it only once everything is written:
  // an export that fails leaves the user's file as it was, never half written.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || !part.WriteTo(file) ||
      (lineBreak && file.write("\r\n", 2) != 2) || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

ExportWriter::ExportWriter() {
  pool_.setMaxThreadCount(1);
  pool_.setObjectName(QStringLiteral("ExportWriter"));
}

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
