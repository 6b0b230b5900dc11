// ScanFileForEmails: one file into an AddressSink. Called on the UI thread by the file scan and
// on the folder worker for every file of a folder scan; never reports an error.
#pragma once

#include <atomic>
#include <string>

#include "engine/Extract.h"

namespace tessarine {

// Reads the file (ReadTextFileLines' decoding) and extracts its addresses into the sink. A path
// that names no existing file, or one that cannot be read, gives nothing. Holds at most the
// file's bytes and one decoded text: without a signature, and after a UTF-8 signature once the
// bytes are known to be valid, the bytes themselves are scanned, since decoding could not change
// what is found.
void ScanFileForEmails(const std::string& path, AddressSink& sink,
                       const std::atomic<bool>* stopRequest = nullptr);

}  // namespace tessarine
