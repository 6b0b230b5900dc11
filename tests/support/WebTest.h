// The fixture of the web tests: the engine's process-wide state reset as in every engine test,
// no proxy taken from the machine's environment, and a skip where this process may not listen
// on ports 80 and 443. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/EngineTest.h"
#include "tests/support/LoopbackSite.h"

namespace tessarine::testing {

class WebTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!CanBindWebPorts()) {
      GTEST_SKIP() << "listening on ports 80 and 443 of a loopback address needs root";
    }
  }

  // A handler that answers every request with the text.
  static LoopbackSite::Handler Page(std::string text) {
    return [text](const httplib::Request&, httplib::Response& response) {
      response.set_content(text, "text/html");
    };
  }

 private:
  NoProxies noProxies_;
};

}  // namespace tessarine::testing
