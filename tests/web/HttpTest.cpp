// HttpRequest, SplitUrl and DownloadPage against real HTTP and HTTPS servers on loopback: what
// goes on the wire for every shape of URL, what comes back from error pages, redirects, slow,
// stalled, huge and endless bodies, and which requests are never made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "scan/Http.h"
#include "tests/support/WebTest.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::LoopbackSite;
using testing::ScopedEnv;
using testing::ServerIdentity;
using testing::SilentSite;
using testing::TestAuthority;
using testing::TricklingSite;
using testing::WebTest;

// Puts the site's address where a URL template says "HOST".
std::string WithHost(std::string text, const std::string& address) {
  for (size_t at; (at = text.find("HOST")) != std::string::npos;) text.replace(at, 4, address);
  return text;
}

struct SplitCase {
  const char* name;
  std::string url;
  UrlParts parts;
};
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class WebSplitUrl : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WebSplitUrl, GivesSchemeHostAndDecodedPath) {
  const UrlParts parts = SplitUrl(GetParam().url);
  EXPECT_EQ(parts.scheme, GetParam().parts.scheme);
  EXPECT_EQ(parts.host, GetParam().parts.host);
  EXPECT_EQ(parts.path, GetParam().parts.path);
}

const std::string kLongHost(256, 'h');
const std::string kLongPath = "/" + std::string(2047, 'p');
const std::string kAccentedPath = [] {
  std::string path = "/";
  for (int i = 0; i < 2047; ++i) path += "\xC3\xA9";
  return path;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, WebSplitUrl,
    ::testing::Values(
        SplitCase{"Plain", "http://example.com/a/b.html", {"http", "example.com", "/a/b.html"}},
        SplitCase{"NoPath", "HTTPS://Example.COM", {"HTTPS", "Example.COM", ""}},
        SplitCase{"EverythingAroundThePath",
                  "http://user:pa%40ss@host.example:8080/p/q?x=1&y=/z#frag/x",
                  {"http", "host.example", "/p/q"}},
        SplitCase{"QueryRightAfterHost", "http://host?x=/y", {"http", "host", ""}},
        SplitCase{"FragmentRightAfterHost", "http://host#/y", {"http", "host", ""}},
        SplitCase{"EscapesDecodedInEveryPart",
                  "ht%74p://h%6Fst/a%20b%3Fc%23d%2541%zz",
                  {"http", "host", "/a b?c#d%41%zz"}},
        SplitCase{
            "EscapedBytesStayBytes", "http://h/caf%C3%A9/%FF", {"http", "h", "/caf\xC3\xA9/\xFF"}},
        SplitCase{"DecodedNulEndsThePart", "http://h/abc%00def", {"http", "h", "/abc"}},
        SplitCase{"Ipv6Literal", "http://[::1]:8080/x", {"http", "[::1]", "/x"}},
        SplitCase{"OtherScheme", "ftp://files.example/pub", {"ftp", "files.example", "/pub"}},
        SplitCase{"EmptyPort", "http://host:/x", {"http", "host", "/x"}},
        SplitCase{"WidestParts",
                  "s" + std::string(31, 'x') + "://" + kLongHost + kLongPath,
                  {"s" + std::string(31, 'x'), kLongHost, kLongPath}},
        // Widths count UTF-16 units: 2047 characters of two bytes each still fit.
        SplitCase{"WidthInCharacters", "http://h" + kAccentedPath, {"http", "h", kAccentedPath}},
        SplitCase{"NoScheme", "www.example.com/page", {}},
        SplitCase{"HostAndPortOnly", "localhost:8080/page", {}},
        SplitCase{"NotHierarchical", "mailto:someone@example.com", {}},
        SplitCase{"PortNotANumber", "http://host:http/x", {}}, SplitCase{"Empty", "", {}},
        SplitCase{"SchemeTooLong", std::string(33, 's') + "://host/", {}},
        SplitCase{"HostTooLong", "http://" + kLongHost + "h/", {}},
        SplitCase{"PathTooLong", "http://host" + kLongPath + "p", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class WebHttp : public WebTest {};

// A page that names the request target it was asked for.
void EchoTarget(const httplib::Request& request, httplib::Response& response) {
  response.set_content("seen " + request.target, "text/plain");
}

TEST_F(WebHttp, SendsABareGetThatClosesTheConnection) {
  LoopbackSite site(EchoTarget);
  EXPECT_EQ(DownloadPage(site.Url("/page")), "seen /page");
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests[0].headers;
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_FALSE(requests[0].tls);
  EXPECT_EQ(headers.count("User-Agent"), 0u);
  EXPECT_EQ(headers.count("Accept"), 0u);
  EXPECT_EQ(headers.count("Authorization"), 0u);
  EXPECT_EQ(headers.count("Cookie"), 0u);
  ASSERT_EQ(headers.count("Connection"), 1u);
  EXPECT_EQ(headers.find("Connection")->second, "close");
  ASSERT_EQ(headers.count("Host"), 1u);
  EXPECT_EQ(headers.find("Host")->second, site.address());
}

TEST_F(WebHttp, SendsAGivenVerbAndBodyWithItsLength) {
  LoopbackSite site(EchoTarget);
  EXPECT_EQ(HttpRequest(site.address(), "/form", "POST", "Connection: close\r\nX-Extra: 1",
                        "name=value"s, false, 3),
            "seen /form");
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "name=value");
  EXPECT_EQ(requests[0].headers.find("Content-Length")->second, "10");
  EXPECT_EQ(requests[0].headers.count("Content-Type"), 0u);
  EXPECT_EQ(requests[0].headers.find("X-Extra")->second, "1");
}

struct TargetCase {
  const char* name;
  std::string url;     // HOST stands for the site's address
  std::string target;  // what the server must see on the request line
};
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class WebHttpTarget : public WebTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(WebHttpTarget, RequestsTheDecodedPathAlone) {
  LoopbackSite site(EchoTarget);
  EXPECT_EQ(DownloadPage(WithHost(GetParam().url, site.address())), "seen " + GetParam().target);
  EXPECT_EQ(site.Targets(), std::vector<std::string>{GetParam().target});
  for (const auto& request : site.Requests()) {
    EXPECT_EQ(request.headers.count("X-Injected"), 0u);
    EXPECT_EQ(request.headers.count("Authorization"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebHttpTarget,
    ::testing::Values(
        TargetCase{"NoPathIsTheRoot", "http://HOST", "/"},
        TargetCase{"PortInTheUrlIsNotUsed", "http://HOST:8080/page", "/page"},
        TargetCase{"HttpsPortOnHttpIsNotUsed", "http://HOST:443/page", "/page"},
        TargetCase{"QueryIsNotSent", "http://HOST/search?q=a@example.com&x=1", "/search"},
        TargetCase{"FragmentIsNotSent", "http://HOST/doc#part", "/doc"},
        TargetCase{"UserInfoIsNotSent", "http://user:secret@HOST/private", "/private"},
        TargetCase{"AnySchemeButHttpsIsPlainHttp", "ftp://HOST/pub", "/pub"},
        TargetCase{"SchemeInAnyCase", "hTTp://HOST/p", "/p"},
        TargetCase{"DotSegmentsAsWritten", "http://HOST/a/../b/./c", "/a/../b/./c"},
        TargetCase{"DecodedSpaceQuestionAndHash", "http://HOST/a%20b%3Fc%23d", "/a%20b%3Fc%23d"},
        TargetCase{"DecodedPercentIsSentAsDecoded", "http://HOST/a%2541", "/a%41"},
        TargetCase{"BytesAbove127", "http://HOST/caf%C3%A9/%FF/\xC3\xA4", "/caf%C3%A9/%FF/%C3%A4"},
        TargetCase{"ControlsCannotStartAHeader", "http://HOST/x%0D%0AX-Injected:%20yes%09%7F",
                   "/x%0D%0AX-Injected:%20yes%09%7F"},
        TargetCase{"RawSpaceInsideTheLine", "http://HOST/a b", "/a%20b"},
        TargetCase{"DecodedNulEndsThePath", "http://HOST/abc%00def", "/abc"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BodyCase {
  const char* name;
  int status;
  std::string body;
  std::string text;  // what DownloadPage gives
};
void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << c.name;
}

class WebHttpBody : public WebTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(WebHttpBody, AnyStatusGivesItsBodyAsTrimmedText) {
  LoopbackSite site([](const httplib::Request&, httplib::Response& response) {
    response.status = GetParam().status;
    response.set_content(GetParam().body, "text/html");
  });
  EXPECT_EQ(DownloadPage(site.Url("/")), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebHttpBody,
    ::testing::Values(
        BodyCase{"Ok", 200, "\r\n  <p>mail ann@example.com</p>\n", "<p>mail ann@example.com</p>"},
        BodyCase{"NotFoundPage", 404, "<h1>Not Found</h1> ask webmaster@example.com\n",
                 "<h1>Not Found</h1> ask webmaster@example.com"},
        BodyCase{"ServerErrorPage", 500, "oops: admin@example.org", "oops: admin@example.org"},
        BodyCase{"WhiteSpaceOnly", 200, " \t\r\n\x01 ", ""},
        BodyCase{"NonBreakingSpaceStays", 200, "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
        // The rest of a read after a zero byte is kept, in the first read and in later ones.
        BodyCase{"ZeroBytesLoseNothing", 200,
                 "a@example.com\0b@example.com"s + std::string(5000, ' ') + "c\0d@example.com"s,
                 "a@example.com\0b@example.com"s + std::string(5000, ' ') + "c\0d@example.com"s},
        BodyCase{"IllFormedUtf8KeptForTheExtraction", 200, "caf\xE9 x@example.com",
                 "caf\xE9 x@example.com"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages that move: to another path, between http and https, in a loop, or to other schemes.
class WebHttpRedirect : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    if (IsSkipped()) return;
    site_ = std::make_unique<LoopbackSite>(
        [this](const httplib::Request& request, httplib::Response& response) {
          const std::string& target = request.target;
          const std::string base = "://" + site_->address();
          auto move = [&](int status, const std::string& location) {
            response.status = status;
            response.set_header("Location", location);
            response.set_content("moved body moved@example.com", "text/html");
          };
          if (target == "/final") {
            response.set_content(request.ssl ? "secure final" : "plain final", "text/plain");
          } else if (target == "/moved") {
            move(302, "/final");
          } else if (target == "/to-https") {
            move(301, "https" + base + "/final");
          } else if (target == "/to-http") {
            move(307, "http" + base + "/final");
          } else if (target == "/loop") {
            move(302, "/loop");
          } else if (target == "/to-ftp") {
            move(302, "ftp" + base + "/final");
          } else if (target == "/to-file") {
            move(302, "file:///etc/hostname");
          }
        },
        [this](const std::string& address) { return authority_.Issue(address); });
    options_.trustedCertificates = authority_.pem();
  }
  TestAuthority authority_;
  HttpOptions options_;
  std::unique_ptr<LoopbackSite> site_;
};

TEST_F(WebHttpRedirect, FollowsMovesWithinAndBetweenHttpAndHttps) {
  EXPECT_EQ(DownloadPage(site_->Url("/moved"), options_), "plain final");
  EXPECT_EQ(DownloadPage(site_->Url("/to-https"), options_), "secure final");
  EXPECT_EQ(DownloadPage(site_->Url("/to-http", true), options_), "plain final");
  EXPECT_EQ(site_->Targets(), (std::vector<std::string>{"/moved", "/final", "/to-https", "/final",
                                                        "/to-http", "/final"}));
}

TEST_F(WebHttpRedirect, EndsEmptyWhereAMoveIsNotFollowed) {
  // A loop ends after a bounded number of requests; a move to ftp or to a local file is a failed
  // request, never the moving page's own body.
  EXPECT_EQ(DownloadPage(site_->Url("/loop"), options_), "");
  const size_t loopRequests = site_->Requests().size();
  EXPECT_GT(loopRequests, 5u);
  EXPECT_LE(loopRequests, 25u);
  SilentSite ftp(site_->address(), 21);
  EXPECT_EQ(DownloadPage(site_->Url("/to-ftp"), options_), "");
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(DownloadPage(site_->Url("/to-file"), options_), "");
  EXPECT_EQ(site_->Requests().size(), loopRequests + 2);
}

struct TlsCase {
  const char* name;
  bool trustTheTestAuthority;
  bool certificateForAnotherAddress;
  long validFrom, validTo;  // seconds from now
  std::string text;
};
void PrintTo(const TlsCase& c, std::ostream* os) {
  *os << c.name;
}

class WebHttps : public WebTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(WebHttps, ShowsThePageOnlyBehindAVerifiedCertificate) {
  const TlsCase& c = GetParam();
  TestAuthority authority;
  LoopbackSite site(Page("secure ann@example.com"), [&](const std::string& address) {
    return authority.Issue(c.certificateForAnotherAddress ? "127.0.0.1" : address, c.validFrom,
                           c.validTo);
  });
  HttpOptions options;
  if (c.trustTheTestAuthority) options.trustedCertificates = authority.pem();
  EXPECT_EQ(DownloadPage(site.Url("/", true), options), c.text);
  // The scheme alone, in any case, chooses TLS on 443; a port in the URL changes nothing.
  if (!c.text.empty()) {
    EXPECT_EQ(DownloadPage("HtTpS://" + site.address() + ":80/", options), c.text);
    for (const auto& request : site.Requests()) EXPECT_TRUE(request.tls);
  } else {
    EXPECT_TRUE(site.Requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebHttps,
    ::testing::Values(TlsCase{"Trusted", true, false, -3600, 86400, "secure ann@example.com"},
                      TlsCase{"SystemStoreDoesNotKnowTheTestAuthority", false, false, -3600, 86400,
                              ""},
                      TlsCase{"NameDoesNotMatch", true, true, -3600, 86400, ""},
                      TlsCase{"Expired", true, false, -2 * 86400, -86400, ""},
                      TlsCase{"NotYetValid", true, false, 86400, 2 * 86400, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string hostSuffix;  // appended to the site's address
  std::string verb;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class WebHttpRefused : public WebTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(WebHttpRefused, NeverSendsWhatCouldEndTheHostOrTheRequestLine) {
  LoopbackSite site(EchoTarget);
  ASSERT_EQ(HttpRequest(site.address(), "/ok", "GET", "", std::nullopt, false, 3), "seen /ok");
  EXPECT_EQ(HttpRequest(site.address() + GetParam().hostSuffix, "/", GetParam().verb,
                        "Connection: close", std::nullopt, false, 3),
            "");
  EXPECT_EQ(site.Targets(), std::vector<std::string>{"/ok"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebHttpRefused,
    ::testing::Values(
        RefusedCase{"LineBreakInHost", "\r\nX-Injected: 1", "GET"},
        RefusedCase{"SpaceInHost", " ", "GET"}, RefusedCase{"SlashInHost", "/x", "GET"},
        RefusedCase{"UserInfoInHost", "@127.0.0.1", "GET"}, RefusedCase{"PortInHost", ":80", "GET"},
        RefusedCase{"PercentInHost", "%41", "GET"}, RefusedCase{"NulInHost", "\0"s, "GET"},
        RefusedCase{"IllFormedUtf8InHost", "\xFF", "GET"},
        RefusedCase{"VerbWithSpace", "", "GET /evil HTTP/1.1\r\n"},
        RefusedCase{"EmptyVerb", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebHttp, DecodedHostWithImpossibleCharactersFails) {
  LoopbackSite site(EchoTarget);
  EXPECT_EQ(DownloadPage("http://" + site.address() + "%0D%0AX-Injected:%201/"), "");
  EXPECT_EQ(DownloadPage("http://" + site.address() + "%2F.example/"), "");
  EXPECT_TRUE(site.Requests().empty());
}

TEST_F(WebHttp, GoesThroughTheProxyOfTheEnvironment) {
  LoopbackSite proxy(EchoTarget);
  ScopedEnv env("http_proxy", ("http://" + proxy.address() + ":80").c_str());
  EXPECT_EQ(DownloadPage("http://proxied.invalid/page?q=1"), "seen http://proxied.invalid/page");
}

TEST_F(WebHttp, KeepsALargeBodyWhole) {
  const std::string body =
      "first@example.com\n" + std::string(24 << 20, '.') + "\nlast@example.org";
  LoopbackSite site(Page(body));
  const std::string text = DownloadPage(site.Url("/big"));
  EXPECT_EQ(text.size(), body.size());
  EXPECT_TRUE(text == body);  // no 24 MB message when it fails
}

TEST_F(WebHttp, KeepsNoMoreThanTheCapOfABody) {
  // Endless, in chunks of unknown total length; and one long body whose length is announced.
  const std::string chunk = std::string(65535, 'x') + "\n";
  LoopbackSite site([&](const httplib::Request& request, httplib::Response& response) {
    if (request.target == "/long") {
      response.set_content(std::string(3 << 20, 'y'), "text/plain");
      return;
    }
    response.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      return sink.write(chunk.data(), chunk.size());  // ends once the client has gone
    });
  });
  HttpOptions options;
  options.maxBodyBytes = (1 << 20) + 7;
  const std::string endless = DownloadPage(site.Url("/endless"), options);
  EXPECT_EQ(endless.size(), options.maxBodyBytes);
  EXPECT_EQ(endless.find_first_not_of("x\n"), std::string::npos);
  EXPECT_EQ(DownloadPage(site.Url("/long"), options), std::string(options.maxBodyBytes, 'y'));
}

// The two tests below wait out the 3 s time-out once each.
TEST_F(WebHttp, ServerThatNeverAnswersGivesEmptyText) {
  SilentSite site;
  EXPECT_EQ(DownloadPage("http://" + site.address() + "/"), "");
}

TEST_F(WebHttp, StalledBodyKeepsWhatCameBeforeTheStall) {
  // Pieces 0.8 s apart: slower in total than the time-out, each well within it. Then nothing.
  LoopbackSite site([&](const httplib::Request&, httplib::Response& response) {
    auto piece = std::make_shared<int>(0);
    response.set_chunked_content_provider(
        "text/plain", [&, piece](size_t, httplib::DataSink& sink) {
          if (*piece == 5) {
            site.Hold();
            return false;
          }
          if (*piece > 0) std::this_thread::sleep_for(std::chrono::milliseconds(800));
          const std::string text = "p" + std::to_string((*piece)++) + "@example.com  \n";
          return sink.write(text.data(), text.size());
        });
  });
  EXPECT_EQ(DownloadPage(site.Url("/slow")),
            "p0@example.com  \np1@example.com  \np2@example.com  \np3@example.com  \n"
            "p4@example.com");
}

// Status line and headers that come slowly but steadily are progress as body bytes are: only a
// pause of the whole time-out ends a page. Each answer takes longer in all than the 3 s time-out;
// no pause between two pieces comes near it.
TEST_F(WebHttp, SlowButSteadyHeadersAreProgress) {
  const std::string body = "trickle@example.com";
  const std::string rest =
      "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  const std::string status = "HTTP/1.1 200 OK\r\n";
  std::vector<std::string> bytes;
  for (char c : status) bytes.emplace_back(1, c);
  bytes.push_back(rest);
  std::vector<std::string> lines = {status};
  for (int i = 0; i < 6; ++i) lines.push_back("X-Slow-" + std::to_string(i) + ": yes\r\n");
  lines.push_back(rest);
  struct TrickleCase {
    const char* name;
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause;
  };
  for (const TrickleCase& c :
       {TrickleCase{"a byte at a time", bytes, std::chrono::milliseconds(200)},
        TrickleCase{"a line at a time", lines, std::chrono::milliseconds(600)}}) {
    TricklingSite site({c.pieces, c.pause, ""});
    EXPECT_EQ(DownloadPage(site.Url("/slow")), body) << c.name;
  }
}

// A request that is given a cancel flag ends soon after the flag is set, however much the
// server still has to send, and keeps what it read; the server sees the client go.
TEST_F(WebHttp, CancelEndsARequestThatWouldRunOn) {
  // About a minute of lines, 50 ms apart: a request that ignored the flag would read them all.
  std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"};
  std::string whole;
  for (int i = 0; i < 1200; ++i) {
    pieces.push_back("line" + std::to_string(i) + "@example.com\n");
    whole += pieces.back();
  }
  TricklingSite site({pieces, std::chrono::milliseconds(50), ""});
  std::atomic<bool> cancel{false};
  HttpOptions options;
  options.cancel = &cancel;
  std::string page;
  std::thread fetch([&] { page = DownloadPage(site.Url("/endless"), options); });
  // Some lines have gone out.
  while (site.Sent() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cancel = true;
  fetch.join();
  while (site.Abandoned() + site.Answered() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(site.Abandoned(), 1);
  // What had arrived, in order: a beginning of the whole, never all of it.
  EXPECT_LT(page.size() + 1, whole.size());
  EXPECT_EQ(whole.compare(0, page.size(), page), 0) << page.substr(0, 100);
}

}  // namespace
}  // namespace tessarine
