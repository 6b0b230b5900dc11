// Runs a built program as a child process, the way a script would (no shell), and collects what
// it did: exit status, standard output, standard error. Used by every end-to-end suite of
// tessarine-cli. Test thread only; blocks until the child has ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tessarine::testing {

struct RunResult {
  int exitCode = -1;  // the exit status, or minus the signal that ended the child
  std::string out;
  std::string err;
};

struct RunOptions {
  // Written to the child's standard input, which is then closed; empty: closed at once.
  std::string input;
  // A limit on the size of any file the child writes (a write past it fails with EFBIG).
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // The child's whole environment: the C locale, so that orders that follow the locale do not
  // depend on the machine, and a plain PATH; no proxy or other setting of the machine's.
  std::vector<std::string> environment = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
};

// Runs argv[0] with argv; a program that cannot be started ends with status 127.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// The children of this process that are running or not yet waited for, whichever thread
// started them: for suites whose code under test starts processes of its own.
std::vector<pid_t> Children();

// True when this process has no child left, running or unwaited.
bool NoChildLeft();

}  // namespace tessarine::testing
