// The maker's addresses that the program opens or asks: its web site and product page, its two
// social pages, and the download server of the update check.
#pragma once

#include <QString>
#include <string>

namespace tessarine {

struct MakerAddresses {
  QString webHost;      // the web site's host name, as the About window shows it
  QString webSite;      // https://<webHost>/
  QString productPage;  // https://<webHost>/products/tessarine/
  QString twitter;
  QString facebook;
  std::string updateHost;  // the download server
};

// Starts as the build configured it. Tests point it at servers of their own. UI thread only.
MakerAddresses& Maker();

}  // namespace tessarine
