// Small conversions at the boundary between the window (QString) and the engine (UTF-8 and file
// names as bytes). UI thread or any thread; pure functions.
#pragma once

#include <QFile>
#include <QProgressBar>
#include <QString>
#include <string>

namespace tessarine {

// Removes every leading and trailing character whose code is U+0020 or below.
inline QString TrimText(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 0x20) ++begin;
  while (end > begin && text[end - 1].unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

// A path as the file system spells it.
inline std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// Indeterminate while a scan runs, empty while idle.
inline void SetMarquee(QProgressBar* bar, bool busy) {
  bar->setRange(0, busy ? 0 : 100);
  bar->setValue(0);
}

}  // namespace tessarine
