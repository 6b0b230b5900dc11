// tessarine-cli's folder command: its options and the walk, which is the window's folder scan
// with the window's default options unless an option says otherwise. Main thread only.
#pragma once

#include <string>

#include "engine/Extract.h"
#include "scan/FolderWalk.h"

namespace tessarine {

struct FolderCommandOptions {
  FolderScanOptions scan;
  bool given = false;  // some folder option was on the command line
  std::string error;   // why the last option could not be taken
};

// Takes argv[i] when it is a folder option, with its value (advancing i). Returns 1 when it
// took the option, 0 when argv[i] is no folder option, -1 on a bad or missing value (the
// options' error then says why).
int ParseFolderOption(int argc, char** argv, int& i, FolderCommandOptions& options);

// Walks DIR into found, extracting with context. Returns 0, or 2 after a line on standard error
// when DIR is no folder.
int RunFolderCommand(const std::string& dir, const FolderCommandOptions& options,
                     const ExtractContext& context, AddressSink& found);

}  // namespace tessarine
