/*
 * Fills one shared address record from the build settings on first use; callers get a reference,
 * so their changes persist.
 */
#include "update/MakerSites.h"

#include "update/MakerBuildSettings.h"

namespace tessarine {

MakerAddresses& Maker() {
  static MakerAddresses addresses = [] {
    MakerAddresses built;
    built.webHost = QString::fromUtf8(maker::kWebHost);
    // Needs webHost set above; changing webHost later leaves this and productPage as they were.
    built.webSite = QStringLiteral("https://%1/").arg(built.webHost);
    built.productPage = QStringLiteral("https://%1/products/tessarine/").arg(built.webHost);
    built.twitter = QString::fromUtf8(maker::kTwitterUrl);
    built.facebook = QString::fromUtf8(maker::kFacebookUrl);
    built.updateHost = maker::kUpdateHost;
    return built;
  }();
  return addresses;
}

}  // namespace tessarine
