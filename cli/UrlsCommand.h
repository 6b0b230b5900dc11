// tessarine-cli's urls command: the web pages listed in a file, one URL per line, scanned in
// list order into one result, as the window's Scan URLs page does. Main thread only.
#pragma once

#include <string>

#include "engine/Extract.h"

namespace tessarine {

// Scans the pages of the list file into the sink, extracting with context. Returns the exit
// status: 0, 2 when the list names no existing file, 1 when it exists but cannot be read (each
// with one line on standard error). A page that cannot be fetched adds nothing and is not
// reported.
int RunUrlsCommand(const std::string& listFile, const ExtractContext& context, AddressSink& sink,
                   bool readDocuments = false);

}  // namespace tessarine
