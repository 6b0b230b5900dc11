// What the reading processes of our own (tessarine-pdf-text, tessarine-ocr) share: whole reads
// and writes on the socket that is their standard input and output, and the cap on the memory
// one input may make them take. One thread.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "engine/TextFile.h"

namespace tessarine::childprocess {

inline bool WriteAll(const void* data, size_t size) {
  return tessarine::WriteAll(STDOUT_FILENO, std::string_view(static_cast<const char*>(data), size));
}

inline bool ReadAll(void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(STDIN_FILENO, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The process's data (heap and private mappings) in bytes, as the kernel counts it for
// RLIMIT_DATA; 0 when it cannot be told.
inline uint64_t DataBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return uint64_t(kib) * 1024;
}

// Lets the next input take what the process has now plus 100 times its size, and never less
// than floor; beyond that allocations fail and the process ends, and the reader keeps the pages
// it had.
inline void HoldMemoryFor(uint64_t inputSize, uint64_t floor) {
  const uint64_t most = std::numeric_limits<uint64_t>::max() / 2;
  const uint64_t room = inputSize > most / 100 ? most : std::max(floor, inputSize * 100);
  const uint64_t now = DataBytes();
  if (now == 0) return;
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  const uint64_t wanted = std::min(now + room, most);
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? wanted : std::min<uint64_t>(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_DATA, &limit);
}

}  // namespace tessarine::childprocess
