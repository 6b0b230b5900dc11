// The URL list scan's source work: each page fetched on a short-lived worker thread while the
// UI thread waits and runs its pending events, and the loop over the list's lines that the
// window's Scan URLs command and tessarine-cli share. The loop and FetchUrlInWorker run on the
// calling thread (the UI thread in the window); UrlFetchWorker runs on its own thread and
// touches nothing but its copy of the URL, the page it hands back and the cancel flag it reads.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Extract.h"

namespace tessarine {

// The fetch thread's body: DownloadPage of the URL (DownloadPageBody when wholeBody), its text
// handed to page. Never throws. Once *cancel is set (the window's closing; nullptr: never) the
// fetch ends promptly with what it read; nothing else is looked at. cancel outlives the thread.
void UrlFetchWorker(std::string url, std::promise<std::string> page, bool wholeBody,
                    const std::atomic<bool>* cancel);

// Runs UrlFetchWorker on a new thread and, until that thread has ended, runs the pump about
// every millisecond. A Stop does not cut the fetch short: it runs to its end, which its
// time-outs bound; *cancel (the window's closing) ends it promptly. Returns the page text; empty
// when the fetch failed or no thread could be started.
std::string FetchUrlInWorker(const std::string& url, const EventPump& pump,
                             const std::atomic<bool>* cancel, bool wholeBody = false);

// The URL that a line of a URL list names: the line trimmed; empty for a line that names none.
std::string_view ListedUrl(std::string_view line);

using PageFetcher = std::function<std::string(const std::string& url)>;

// For each line in order: runs the context's pump; ends once its stop token is requested; skips
// a line that is blank once trimmed; fetches the trimmed line and extracts the trimmed page's
// addresses into the sink. A URL listed twice is fetched twice. With readDocuments, fetch gives
// each body whole and ExtractPageEmails reads it as what it is.
void ScanUrlListLines(const std::vector<std::string>& lines, AddressSink& sink,
                      const PageFetcher& fetch, const ExtractContext& context,
                      bool readDocuments = false);

}  // namespace tessarine
