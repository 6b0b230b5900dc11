#include "cli/UrlsCommand.h"

#include <iostream>

#include "engine/TextFile.h"
#include "scan/Http.h"
#include "scan/UrlFetch.h"

namespace tessarine {

int RunUrlsCommand(const std::string& listFile, const ExtractContext& context, AddressSink& sink,
                   bool readDocuments) {
  if (!FileExists(listFile)) {
    std::cerr << "tessarine-cli: " << listFile << ": no such file\n";
    return 2;
  }
  const TextFileLines list = ReadTextFileLines(listFile);
  if (!list.ok()) {
    std::cerr << "tessarine-cli: " << list.error() << "\n";
    return 1;
  }
  // No window to keep running here, so each page is fetched on this thread. The body comes as
  // received, blanks around it included, so that lines and offsets are the page's own.
  ScanUrlListLines(
      list.value(), sink, [](const std::string& url) { return DownloadPageBody(url); }, context,
      readDocuments);
  return 0;
}

}  // namespace tessarine
