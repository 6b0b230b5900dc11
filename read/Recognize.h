// The one place that tells what a file is: libmagic on its first bytes, a few checks of our own
// for what libmagic leaves as plain text (mail that does not start with one of its known header
// lines, mbox files), and the file name as a hint where the content alone does not decide (a
// ZIP whose entries make it an office document, HTML without a leading tag). Any thread, several
// at once: each thread keeps its own libmagic handle, loaded the first time that thread needs it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "read/Formats.h"

namespace tessarine {

// How many leading bytes recognition looks at; a caller may pass just these.
inline constexpr size_t kRecognizeBytes = size_t(64) << 10;

// What the bytes are. name is the file's name or URL (only its last extension is looked at);
// bytes may be the whole file or its first kRecognizeBytes.
DocumentKind RecognizeDocument(std::string_view name, std::string_view bytes);

// The same where the first bytes tell without libmagic (text, markup that says what it is,
// signatures, ZIPs by their first member); nothing when only libmagic can tell.
std::optional<DocumentKind> RecognizeByFirstBytes(std::string_view name, std::string_view bytes);

}  // namespace tessarine
