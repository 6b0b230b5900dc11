// The fixture of every engine test that touches process-wide state: all of it (engine/Runtime.h)
// and the pump hook are reset before and after each test, so that no test sees what another one
// left behind. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Exclude.h"
#include "engine/Extract.h"
#include "engine/Runtime.h"
#include "engine/Validation.h"

namespace tessarine::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    SetTldLists({"com", "org", "net"}, {"de", "uk"});
  }
  void TearDown() override { ResetGlobals(); }

  // What the pump hook does when the engine runs pending events on the test thread.
  static inline std::function<void()> pumpAction;
  static void RunPumpAction() {
    if (pumpAction) pumpAction();
  }
  static void InstallPump(std::function<void()> action) {
    pumpAction = std::move(action);
    InstallPumpUiEvents(&RunPumpAction);
  }

  static void UseExcludeEntries(const std::vector<std::string>& lines) {
    ReplaceExcludeList(ExcludeSnapshot::Build(lines));
    ExcludeEnabled = true;
  }

  // The lines a fresh sink holds after one extraction of the text.
  static std::vector<std::string> Extract(std::string_view text,
                                          const std::atomic<bool>* stopRequest = nullptr) {
    AddressList sink;
    std::string output = "left over";
    ExtractEmails(text, &sink, output, stopRequest);
    EXPECT_EQ(output, "") << "with a sink the output text stays empty";
    return sink.lines();
  }

 private:
  static void ResetGlobals() {
    ResetProcessState();
    InstallPumpUiEvents(nullptr);
    pumpAction = nullptr;
  }
};

using Lines = std::vector<std::string>;

}  // namespace tessarine::testing
