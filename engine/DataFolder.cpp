/*
 * Locates the running program through /proc/self/exe and picks the data folder by probing the file
 * system, with folders kept as text ending in a slash so that names can be appended directly.
 */
#include "engine/DataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tessarine {

std::string ProgramDir() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return "./";
    // readlink cuts a long path silently, so a result that fills the buffer may be incomplete and
    // is read again into one twice the size.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string DataDir() {
  return DataDirFor(ProgramDir());
}

std::string InstallPrefixFor(const std::string& programDir) {
  std::string prefix = programDir;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // "/opt/app/bin/" is "/opt/app/bin" by now and gives "/opt/app/"; "./" is ".", has no slash and
  // gives "".
  const size_t slash = prefix.rfind('/');
  return slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
}

std::string DataDirFor(const std::string& programDir) {
  struct stat info {};
  if (::stat((programDir + "GTLD.db").c_str(), &info) == 0) return programDir;
  // The program sits in <prefix>/bin and its data in <prefix>/share/tessarine.
  const std::string prefix = InstallPrefixFor(programDir);
  if (prefix.empty()) return programDir;
  const std::string installed = prefix + "share/tessarine/";
  if (::stat(installed.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return installed;
  return programDir;
}

}  // namespace tessarine
