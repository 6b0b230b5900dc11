/*
 * Turns the folder options of the command line into scan settings and runs the walk with them.
 * ParseFolderOption is called for one argument at a time and gathers the settings in one
 * FolderCommandOptions; RunFolderCommand then adds the folder and the context to a copy and hands
 * that to ScanFolderTree.
 */
#include "cli/FolderCommand.h"

#include <charconv>
#include <iostream>
#include <string_view>

namespace tessarine {

namespace {

// The bounds of the window's size-limit box.
constexpr long long kMinSizeMb = 1;
constexpr long long kMaxSizeMb = 100000;

}  // namespace

int ParseFolderOption(int argc, char** argv, int& i, FolderCommandOptions& options) {
  const std::string_view arg = argv[i];
  FolderScanOptions& scan = options.scan;
  if (arg == "--mask" || arg == "--max-size-mb") {
    if (i + 1 >= argc) {
      options.error = std::string(arg) + (arg == "--mask" ? " needs a mask" : " needs a number");
      return -1;
    }
    const std::string_view value = argv[++i];
    if (arg == "--mask") {
      scan.mask = value;
    } else {
      long long megabytes = 0;
      const auto [end, status] =
          std::from_chars(value.data(), value.data() + value.size(), megabytes);
      // from_chars stops at the first character that is no digit, so "12x" is caught by the end
      // test and a number too large for long long by the status. The message below spells the
      // bounds out, so they change together.
      if (status != std::errc() || end != value.data() + value.size() || megabytes < kMinSizeMb ||
          megabytes > kMaxSizeMb) {
        options.error =
            "--max-size-mb needs a whole number from 1 to 100000, not '" + std::string(value) + "'";
        return -1;
      }
      // Giving a limit also switches the check on, so of this option and --no-size-limit the later
      // one wins.
      scan.skipBigFiles = true;
      scan.sizeLimitBytes = static_cast<uint64_t>(megabytes) * kMebibyte;
    }
  } else if (arg == "--no-recursive") {
    scan.recursive = false;
  } else if (arg == "--no-size-limit") {
    scan.skipBigFiles = false;
  } else if (arg == "--include-hidden") {
    scan.skipHidden = false;
  } else if (arg == "--include-system") {
    scan.skipSystem = false;
  } else {
    return 0;
  }
  options.given = true;
  return 1;
}

int RunFolderCommand(const std::string& dir, const FolderCommandOptions& options,
                     const ExtractContext& context, AddressSink& found) {
  if (!FolderExists(dir)) {
    std::cerr << "tessarine-cli: " << dir << ": no such folder\n";
    return 2;
  }
  FolderScanOptions scan = options.scan;
  scan.folder = dir;
  scan.context = context;
  // The found list is the duplicate test itself, so the walk can feed it directly.
  ScanFolderTree(scan, found);
  return 0;
}

}  // namespace tessarine
