// The URL list scan below the window: FetchUrlInWorker keeps the calling thread's events running
// while a real server takes its time, and ScanUrlListLines walks a list's lines in order over
// real pages, skipping blank lines, going on past failures and ending at a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "scan/Http.h"
#include "scan/UrlFetch.h"
#include "tests/support/WebTest.h"

namespace tessarine {
namespace {

using testing::LoopbackSite;
using testing::WebTest;

class WebUrlFetch : public WebTest {};

TEST_F(WebUrlFetch, WaitsForThePageWhileRunningEventsAndIgnoringStop) {
  LoopbackSite site([&](const httplib::Request&, httplib::Response& response) {
    site.Hold();
    response.set_content("held page ann@example.com", "text/plain");
  });
  // The server answers only once the waiting thread has run its events a few times; a Stop
  // pressed meanwhile does not cut the fetch short.
  int pumped = 0;
  InstallPump([&] {
    if (++pumped == 3) {
      stopFlag = true;
      site.Release();
    }
  });
  EXPECT_EQ(FetchUrlInWorker(site.Url("/held"), pump, &closingFlag), "held page ann@example.com");
  EXPECT_GE(pumped, 3);
}

TEST_F(WebUrlFetch, FailedFetchGivesEmptyText) {
  LoopbackSite site(Page("unused"));
  // Nothing listens on port 443 of an address whose port 80 this process holds.
  EXPECT_EQ(FetchUrlInWorker(site.Url("/", true), pump, &closingFlag), "");
  EXPECT_EQ(FetchUrlInWorker("not a url", pump, &closingFlag), "");
}

class WebUrlList : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    if (IsSkipped()) return;
    site_ = std::make_unique<LoopbackSite>(
        [this](const httplib::Request& request, httplib::Response& response) {
          if (onRequest) onRequest(request.target);
          const std::string& target = request.target;
          if (target == "/one") {
            response.set_content("x@example.com, y@example.com", "text/html");
          } else if (target == "/two") {
            // Latin-1 bytes, ill-formed as UTF-8, around the addresses.
            response.set_content("Y@EXAMPLE.COM \xE9t\xE9 z@example.org caf\xE9", "text/html");
          } else if (target == "/missing") {
            response.status = 404;
            response.set_content("gone: notfound@example.org", "text/html");
          } else {
            response.set_content(target.substr(1) + "@example.com", "text/html");
          }
        });
  }
  std::vector<std::string> Scan(const std::vector<std::string>& lines) {
    AddressList sink;
    ScanUrlListLines(
        lines, sink, [](const std::string& url) { return DownloadPage(url); }, Context());
    return sink.lines();
  }
  std::string Url(const std::string& path) const { return site_->Url(path); }

  std::function<void(const std::string& target)> onRequest;
  std::unique_ptr<LoopbackSite> site_;
};

TEST_F(WebUrlList, FetchesEachLineInOrderAndGoesOnPastFailures) {
  const std::vector<std::string> lines = {
      "",
      "  " + Url("/one") + " \t",
      "\t \x01",
      Url("/one"),                // listed twice: fetched twice, its addresses listed once
      site_->Url("/", true),      // refused: no TLS server here
      "a remark, not a URL",      // requested like any URL and yields nothing
      site_->address() + "/one",  // no scheme: nothing
      Url("/missing"),            // an error page is a page
      Url("/two"),
  };
  EXPECT_EQ(Scan(lines), (std::vector<std::string>{"x@example.com", "y@example.com",
                                                   "notfound@example.org", "z@example.org"}));
  EXPECT_EQ(site_->Targets(), (std::vector<std::string>{"/one", "/one", "/missing", "/two"}));
}

TEST_F(WebUrlList, BlankLinesFetchNothing) {
  EXPECT_TRUE(Scan({"", " ", "\t\r"}).empty());
  EXPECT_TRUE(site_->Targets().empty());
}

// Stop or closing during the second of five fetches: that fetch completes, its page adds
// nothing, and the rest of the list is never requested.
class WebUrlListStop : public WebUrlList, public ::testing::WithParamInterface<bool> {};

TEST_P(WebUrlListStop, EndsAtTheNextLine) {
  std::atomic<bool>& flag = GetParam() ? closingFlag : stopFlag;
  onRequest = [&](const std::string& target) {
    if (target == "/second") flag = true;
  };
  EXPECT_EQ(Scan({Url("/first"), Url("/second"), Url("/third"), Url("/fourth"), Url("/fifth")}),
            std::vector<std::string>{"first@example.com"});
  EXPECT_EQ(site_->Targets(), (std::vector<std::string>{"/first", "/second"}));
}

INSTANTIATE_TEST_SUITE_P(Flags, WebUrlListStop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Closing" : "Stop"; });

}  // namespace
}  // namespace tessarine
