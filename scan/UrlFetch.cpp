#include "scan/UrlFetch.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "engine/Text.h"
#include "scan/DocumentScan.h"
#include "scan/Http.h"

namespace tessarine {

void UrlFetchWorker(std::string url, std::promise<std::string> page, bool wholeBody,
                    const std::atomic<bool>* cancel) {
  // The window's process must not outlive the window by as long as a slow server keeps sending
  // (without end, up to the cap of a page), so closing ends the fetch; Stop does not.
  HttpOptions options;
  options.cancel = cancel;
  std::string text;
  try {
    text = wholeBody ? DownloadPageBody(url, options) : DownloadPage(url, options);
  } catch (...) {
    text.clear();  // out of memory while decoding: a failed fetch, never a lost thread
  }
  page.set_value(std::move(text));
}

std::string FetchUrlInWorker(const std::string& url, const EventPump& pump,
                             const std::atomic<bool>* cancel, bool wholeBody) {
  std::promise<std::string> promise;
  std::future<std::string> page = promise.get_future();
  std::thread worker;
  try {
    worker = std::thread(&UrlFetchWorker, url, std::move(promise), wholeBody, cancel);
  } catch (const std::system_error&) {
    return {};
  }
  // Waiting on the result rather than sleeping ends the wait the moment the page is there.
  while (page.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    pump.Run();
  }
  worker.join();
  return page.get();
}

std::string_view ListedUrl(std::string_view line) {
  return Trim(line);
}

void ScanUrlListLines(const std::vector<std::string>& lines, AddressSink& sink,
                      const PageFetcher& fetch, const ExtractContext& context, bool readDocuments) {
  for (const std::string& line : lines) {
    context.pump.Run();
    if (context.stop.Requested()) break;
    const std::string_view url = ListedUrl(line);
    if (url.empty()) continue;
    const std::string page = fetch(std::string(url));
    if (readDocuments) {
      ExtractPageEmails(url, page, sink, context);
      continue;
    }
    sink.SourceBegins(url, AddressSink::SourceStep::kNew);
    // Blanks around the text hold no address; scanning them keeps the page's lines and offsets.
    if (!Trim(page).empty()) ExtractEmails(page, sink, context);
  }
}

}  // namespace tessarine
