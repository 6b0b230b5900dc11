#include "scan/Http.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/Text.h"
#include "scan/CurlLibrary.h"

namespace tessarine {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for any sane chain of moved pages; a loop ends here as a failed request.
constexpr long kMaxRedirects = 20;

// WinINet's splitter fields, in UTF-16 units, for the parts that are used.
constexpr size_t kSchemeWidth = 32;
constexpr size_t kHostWidth = 256;
constexpr size_t kPathWidth = 2048;

constexpr std::string_view kDownloadHeaders = "Connection: close";
constexpr int kDownloadTimeoutSeconds = 3;

// The longest wait for the connection, in milliseconds, between two looks at a cancel request
// and at the time-out.
constexpr int kLookInterval = 100;

bool IsAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A name (letters, digits, "-", "_", ".", or any UTF-8 character outside ASCII, which curl turns
// into its punycode form) or a bracketed IPv6 literal. Anything else could end the authority
// of the URL or reach a header line, so it fails the request instead.
bool IsPlausibleHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](unsigned char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
  }
  bool ascii = true;
  for (unsigned char c : host) {
    if (c >= 0x80) {
      ascii = false;
    } else if (!IsAsciiAlnum(c) && c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return ascii || IsValidUtf8(host);
}

// An HTTP method is a token; anything else could split the request line.
bool IsToken(std::string_view verb) {
  constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !verb.empty() && std::all_of(verb.begin(), verb.end(), [&](unsigned char c) {
    return IsAsciiAlnum(c) || kExtra.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// The request target as it goes on the request line: what can not stand there (space, control
// characters, bytes above 127) and "#" (never sent; curl would cut it off as a fragment) are
// percent-encoded, as is every character of alsoEncode. Origin form always starts with "/".
std::string EncodeTarget(std::string_view path, std::string_view alsoEncode = {}) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() + 1);
  if (path.empty() || path.front() != '/') out += '/';
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F || c == '#' ||
        alsoEncode.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Transfer {
  CURL* curl = nullptr;
  std::string body;
  size_t maxBody = kMaxBodyBytes;
  Clock::duration idleLimit{};  // zero: no limit
  Clock::time_point lastActivity = Clock::now();

  bool IdleTooLong(Clock::time_point now) const {
    return idleLimit != Clock::duration::zero() && now - lastActivity > idleLimit;
  }
};

// Bodies of redirects that are followed never arrive here; only the final response's body.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastActivity = Clock::now();
  const size_t room = t->maxBody - std::min(t->maxBody, t->body.size());
  try {
    // A known length is taken at once: growing by doubling would hold up to half as much again.
    curl_off_t length = -1;
    if (t->body.empty() &&
        Curl()->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      t->body.reserve(std::min(static_cast<size_t>(length), t->maxBody));
    }
    t->body.append(data, std::min(n, room));
  } catch (...) {
    return 0;  // out of memory ends the body like a failed read; no exception crosses curl
  }
  return n <= room ? n : 0;
}

size_t OnHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return size * count;
}

// Called once each connection is up (after TLS), just before the request goes out.
int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { Curl()->easy_cleanup(curl); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { Curl()->multi_cleanup(multi); }
};
// The easy handle's place in a multi handle, given up before either handle is cleaned up.
struct Attached {
  CURLM* multi;
  CURL* easy;
  ~Attached() { Curl()->multi_remove_handle(multi, easy); }
};

bool Cancelled(const HttpOptions& options) {
  return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

// Adds a header line; false only when curl cannot take it.
bool AddHeader(std::unique_ptr<curl_slist, SlistDeleter>& list, const std::string& line) {
  curl_slist* grown = Curl()->slist_append(list.get(), line.c_str());
  if (!grown) return false;
  list.release();
  list.reset(grown);
  return true;
}

bool HasHeader(std::string_view headers, std::string_view name) {
  const std::string lower = AsciiLower(headers);
  const std::string wanted = AsciiLower(name) + ":";
  for (size_t at = 0; (at = lower.find(wanted, at)) != std::string::npos; ++at) {
    if (at == 0 || lower[at - 1] == '\n') return true;
  }
  return false;
}

// The splitter's fields end at their first zero character.
std::string DecodedPart(std::string_view raw) {
  std::string part = PercentDecode(raw);
  const size_t nul = part.find('\0');
  if (nul != std::string::npos) part.resize(nul);
  return part;
}

// Length in UTF-16 units of the text the bytes decode to.
size_t Utf16Length(std::string_view bytes) {
  const std::string text = IsValidUtf8(bytes) ? std::string(bytes) : DecodeUtf8Lossy(bytes);
  size_t units = 0;
  for (unsigned char c : text) {
    if (c < 0x80 || (c >= 0xC0 && c < 0xF0)) {
      units += 1;
    } else if (c >= 0xF0) {
      units += 2;
    }
  }
  return units;
}

bool IsSchemeChar(unsigned char c) {
  return IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.' || c == '%';
}

}  // namespace

std::string HttpRequest(std::string_view host, std::string_view path, std::string_view verb,
                        std::string_view headers, std::optional<std::string_view> body,
                        bool useHttps, int timeoutSeconds, const HttpOptions& options) {
  if (!IsPlausibleHost(host) || !IsToken(verb)) return {};
  // libcurl is opened, and its global state set up, by the first request of the process.
  const CurlLibrary* lib = Curl();
  if (!lib) return {};
  std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init());
  if (!curl) return {};
  CURL* h = curl.get();

  // No port: the scheme alone chooses 443 or 80, whatever the caller's URL said.
  const std::string url =
      std::string(useHttps ? "https://" : "http://") + std::string(host) + EncodeTarget(path);

  Transfer transfer;
  transfer.curl = h;
  transfer.maxBody = options.maxBodyBytes;
  if (timeoutSeconds > 0) transfer.idleLimit = std::chrono::seconds(timeoutSeconds);

  // Each line of the caller's text is one header; splitting here keeps a line break in it from
  // starting a header of its own. "Accept:" and the others remove what curl would add itself.
  std::unique_ptr<curl_slist, SlistDeleter> headerList;
  size_t start = 0;
  while (start <= headers.size()) {
    size_t end = headers.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    const std::string line(Trim(headers.substr(start, end - start)));
    if (!line.empty() && !AddHeader(headerList, line)) return {};
    start = end + 1;
  }
  std::vector<std::string_view> suppressed{"Accept"};
  if (body) suppressed.insert(suppressed.end(), {"Content-Type", "Expect"});
  for (std::string_view name : suppressed) {
    if (!HasHeader(headers, name) && !AddHeader(headerList, std::string(name) + ":")) return {};
  }

  lib->easy_setopt(h, CURLOPT_URL, url.c_str());
  lib->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  lib->easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  lib->easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  lib->easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  lib->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  lib->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.trustedCertificates.empty()) {
    curl_blob blob{const_cast<char*>(options.trustedCertificates.data()),
                   options.trustedCertificates.size(), CURL_BLOB_COPY};
    lib->easy_setopt(h, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    lib->easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    lib->easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (timeoutSeconds > 0) {
    lib->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutSeconds) * 1000L);
  }
  lib->easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  if (verb == "GET" && !body) {
    lib->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (verb == "HEAD" && !body) {
    lib->easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (body) {
      lib->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      lib->easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body->data());
    }
    const std::string method(verb);
    lib->easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());  // curl copies it
  }
  lib->easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  lib->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  lib->easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  lib->easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  lib->easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnConnected);
  lib->easy_setopt(h, CURLOPT_PREREQDATA, &transfer);

  // The transfer is driven here rather than inside curl_easy_perform, so that no wait lasts
  // longer than kLookInterval: a cancel is seen promptly. curl counts only body bytes as
  // progress, and hands on a header only once its whole line has come; a wait that ends on
  // activity of the connection counts instead, so that every byte that arrives, a byte of the
  // status line or of a header too, is progress. Whatever ends the transfer, the bytes read
  // until then are the result.
  std::unique_ptr<CURLM, MultiDeleter> multi(lib->multi_init());
  if (!multi || lib->multi_add_handle(multi.get(), h) != CURLM_OK) return {};
  const Attached attached{multi.get(), h};
  for (;;) {
    int running = 0;
    if (lib->multi_perform(multi.get(), &running) != CURLM_OK || running == 0) break;
    if (Cancelled(options)) break;
    int events = 0;
    if (lib->multi_poll(multi.get(), nullptr, 0, kLookInterval, &events) != CURLM_OK) break;
    const Clock::time_point now = Clock::now();
    if (events > 0) transfer.lastActivity = now;
    if (Cancelled(options) || transfer.IdleTooLong(now)) break;
  }
  return std::move(transfer.body);
}

UrlParts SplitUrl(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return {};
  const std::string_view scheme = url.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) { return IsSchemeChar(c); }))
    return {};

  const std::string_view rest = url.substr(colon + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view tail = rest.substr(authorityEnd);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return {};
    if (!after.empty()) port = after.substr(1);
  } else if (const size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return {};

  UrlParts parts{DecodedPart(scheme), DecodedPart(host),
                 DecodedPart(tail.substr(0, tail.find_first_of("?#")))};
  if (Utf16Length(parts.scheme) > kSchemeWidth || Utf16Length(parts.host) > kHostWidth ||
      Utf16Length(parts.path) > kPathWidth) {
    return {};
  }
  return parts;
}

std::string DownloadPageBody(std::string_view url, const HttpOptions& options) {
  const UrlParts parts = SplitUrl(url);
  const bool useHttps = AsciiLower(parts.scheme) == "https";
  // A "?" in the decoded path came from an escape: it belongs to the path, not a query.
  const std::string target = EncodeTarget(parts.path, "?");
  return HttpRequest(parts.host, target, "GET", kDownloadHeaders, std::nullopt, useHttps,
                     kDownloadTimeoutSeconds, options);
}

std::string DownloadPage(std::string_view url, const HttpOptions& options) {
  std::string text = DownloadPageBody(url, options);
  // Not decoded: the extraction reads each ill-formed sequence as the U+FFFD that decoding would
  // put there, and a body of such bytes would triple in size.
  const std::string_view trimmed = Trim(text);
  const size_t begin = trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - text.data());
  text.resize(begin + trimmed.size());
  text.erase(0, begin);
  return text;
}

}  // namespace tessarine
