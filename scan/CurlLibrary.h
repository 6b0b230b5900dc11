// libcurl, opened when the first request is made instead of being linked: with the thirty-odd
// libraries it brings, linking it costs every process some 14 ms at start, and only the URL scan
// and the update check make requests. The functions are those of libcurl's own API.
#pragma once

#include <curl/curl.h>

namespace tessarine {

struct CurlLibrary {
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library, opened and globally initialised once, from any thread; nullptr when it cannot be
// opened, and then no request can be made.
const CurlLibrary* Curl();

}  // namespace tessarine
