// Fuzz target: the recognition of the applications entry that earlier versions wrote for "Add to
// SendTo Menu", which reads whatever file of that name stands in the user's applications folder.
// Any bytes: no crash, and a file without the entry's header is never taken for it.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "ui/FileManagerActions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const bool ours = tessarine::IsFormerSendToEntry(content);
  if (ours && !content.startsWith("[Desktop Entry]\n")) __builtin_trap();
  return 0;
}
