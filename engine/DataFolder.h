// Where the program file is and where its read-only data files are (GTLD.db, CTLD.db,
// Changelog.txt, Eula.txt): beside the program in the build folder or a copied program, in
// <prefix>/share/tessarine when installed in <prefix>/bin. Read afresh at each call, from the
// file system; any thread.
#pragma once

#include <string>

namespace tessarine {

// The directory of the running program file, with a trailing "/".
std::string ProgramDir();

// The data folder of the running program, with a trailing "/": DataDirFor(ProgramDir()).
std::string DataDir();

// The folder above programDir (ending in "/"), as <prefix>/ is above <prefix>/bin/: found by
// name, not through "..", so that paths made from it stay readable in messages. "" when there is
// none.
std::string InstallPrefixFor(const std::string& programDir);

// The data folder of a program in programDir (ending in "/"): programDir itself when GTLD.db is
// there, as in the build folder or a copied program; else programDir/../share/tessarine/ when
// that is a folder, as in an installed tree; else programDir.
std::string DataDirFor(const std::string& programDir);

}  // namespace tessarine
