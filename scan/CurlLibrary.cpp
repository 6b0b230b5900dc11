/*
 * Looks up libcurl's functions by name at run time and gathers their pointers in one table. Curl()
 * runs Open() on its first call and keeps the answer, so a failure is as lasting as a success:
 * later calls get the same nullptr with no new try.
 */
#include "scan/CurlLibrary.h"

#include <dlfcn.h>

namespace tessarine {
namespace {

// The soname of the libcurl that the program is built against (libcurl4 in Debian).
constexpr char kLibcurl[] = "libcurl.so.4";

// Function is deduced from the pointer passed in; dlsym checks no types, so name and pointer must
// belong to the same function.
template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

const CurlLibrary* Open() {
  // Never closed: curl keeps global state (TLS) until the program ends.
  void* handle = ::dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  // Static, because its address outlives this call.
  static CurlLibrary curl;
  decltype(&::curl_global_init) globalInit = nullptr;
  // Stops at the first name not found, leaving the later pointers null.
  const bool found = Find(handle, "curl_global_init", globalInit) &&
                     Find(handle, "curl_easy_init", curl.easy_init) &&
                     Find(handle, "curl_easy_setopt", curl.easy_setopt) &&
                     Find(handle, "curl_easy_getinfo", curl.easy_getinfo) &&
                     Find(handle, "curl_easy_cleanup", curl.easy_cleanup) &&
                     Find(handle, "curl_multi_init", curl.multi_init) &&
                     Find(handle, "curl_multi_add_handle", curl.multi_add_handle) &&
                     Find(handle, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                     Find(handle, "curl_multi_perform", curl.multi_perform) &&
                     Find(handle, "curl_multi_poll", curl.multi_poll) &&
                     Find(handle, "curl_multi_cleanup", curl.multi_cleanup) &&
                     Find(handle, "curl_slist_append", curl.slist_append) &&
                     Find(handle, "curl_slist_free_all", curl.slist_free_all);
  // The order matters: globalInit may be null unless found is true.
  if (!found || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
  static const CurlLibrary* const curl = Open();
  return curl;
}

}  // namespace tessarine
