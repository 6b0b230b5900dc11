// libcurl, opened the first time a request needs it: a program that reads only files (such as
// tessarine-cli on plain text) maps none of libcurl and the TLS, Kerberos, LDAP and other
// libraries it brings, and starts that much faster. Http.cpp is its one user. Any thread; the
// library is opened once, under the one-time initialisation of a function-local static.
#pragma once

// The functions are called through the pointers below, whose types the header declares; its
// type-checking macros would wrap the names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace tessarine {

// The functions of libcurl that the requests use, and its global state set up.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// libcurl with curl_global_init done, or nullptr when it cannot be opened or set up: every
// request then fails, as a request that cannot be made does.
const CurlLibrary* Curl();

}  // namespace tessarine
