// One blocking HTTP or HTTPS request on libcurl (HttpRequest), the URL splitting of the URL list
// scan (SplitUrl) and the two joined (DownloadPage). Called off the UI thread: by the URL fetch
// worker and by the update check's worker. Calls keep no state and share nothing, so any number
// of threads may call at once. No failure is reported: a request that fails gives what was read.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessarine {

// What a page may hold at most. Past it the rest of the body is dropped as if a read had failed:
// an endless body must not take the program's memory.
inline constexpr size_t kMaxBodyBytes = size_t(256) << 20;

// How a request is made, beyond its arguments. The program always uses the defaults.
struct HttpOptions {
  // PEM certificates trusted in place of the system's trust store; empty: the system's store.
  // Only tests set it, to trust an authority of their own.
  std::string trustedCertificates;
  // Bytes of body kept at most; default kMaxBodyBytes.
  size_t maxBodyBytes = kMaxBodyBytes;
  // When given: once set, the request ends within a tenth of a second or so, keeping what it
  // read, and its connection is closed. Read from the requesting thread; set from any.
  const std::atomic<bool>* cancel = nullptr;
};

// Sends verb with path as the request target to host, on port 443 over TLS when useHttps, else
// plain HTTP on port 80, with each line of headers added as given, body (when given) as the
// content, no User-Agent and no cache. Redirects are followed, between http and https only;
// any status counts and its body is read. Connect, send and receive each time out after
// timeoutSeconds without progress; every byte that arrives is progress, a header's too. Returns the
// body's bytes as received, or the part read before a failure; empty when the request cannot be
// made (a host with characters that no host name or address literal has, no connection, a
// certificate that fails verification). In the target, space, control characters, bytes above 127
// and "#" are sent percent-encoded.
std::string HttpRequest(std::string_view host, std::string_view path, std::string_view verb,
                        std::string_view headers, std::optional<std::string_view> body,
                        bool useHttps, int timeoutSeconds, const HttpOptions& options = {});

// The parts of a URL that a fetch uses, percent escapes decoded. Bytes, UTF-8 where the URL is.
struct UrlParts {
  std::string scheme;  // at most 32 UTF-16 units
  std::string host;    // at most 256; an IPv6 literal keeps its brackets
  std::string path;    // at most 2048; empty when the URL has none
};

// Splits "scheme://[user[:password]@]host[:port][/path][?query][#fragment]". The user name, the
// password, the port, the query and the fragment are dropped. Each part ends at its first
// decoded NUL. A URL without a scheme and "//", with a port that is not a number, or with a
// part longer than its width gives three empty parts.
UrlParts SplitUrl(std::string_view url);

// GET of a whole URL with "Connection: close" and a 3 s time-out: TLS when the scheme is "https"
// in any letter case, plain HTTP otherwise; the decoded path is the request target, with "?"
// percent-encoded as well. Returns the body, trimmed, as UTF-8 text in which an ill-formed
// sequence stands for U+FFFD, as everywhere in the engine.
std::string DownloadPage(std::string_view url, const HttpOptions& options = {});

// DownloadPage's request, with the body as received: not trimmed, so that a document (an
// archive, a PDF) keeps every byte.
std::string DownloadPageBody(std::string_view url, const HttpOptions& options = {});

}  // namespace tessarine
