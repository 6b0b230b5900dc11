// The fixture of the engine, read, scan, folder and web tests: what a program that runs scans
// owns and hands to each of them (the top-level-domain lists, the exclusion filter, the flags a
// stop token watches, the pump of the test thread's "window"), made afresh for each test, so
// that no test sees what another one left behind. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/EventPump.h"
#include "engine/Exclude.h"
#include "engine/Extract.h"
#include "engine/StopToken.h"
#include "engine/Validation.h"

namespace tessarine::testing {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { UseTldLists({"com", "org", "net"}, {"de", "uk"}); }

  void UseTldLists(std::vector<std::string> generic, std::vector<std::string> country) {
    tlds = TldLists::Build(std::move(generic), std::move(country));
  }

  // From now on the test thread runs as a window's UI thread whose pending events are action.
  void InstallPump(std::function<void()> action) {
    pump = EventPump::ForThisThread(std::move(action));
  }
  // From now on the test thread runs as a worker: nothing is pumped.
  void RemovePump() { pump = EventPump(); }

  // Switches the filter on with a list of these entries.
  void UseExcludeEntries(const std::vector<std::string>& lines) {
    exclude.Replace(ExcludeSnapshot::Build(lines));
    exclude.SetEnabled(true);
  }

  // What an owner gives a scan: the lists and filter above, a stop token watching stopFlag,
  // closingFlag and the caller's own request (when given), and the pump.
  ExtractContext Context(const std::atomic<bool>* ownRequest = nullptr) const {
    ExtractContext context;
    context.tlds = tlds;
    context.exclude = &exclude;
    context.stop = StopToken(&closingFlag, &stopFlag, ownRequest);
    context.pump = pump;
    return context;
  }

  // The lines a fresh sink holds after one extraction of the text.
  std::vector<std::string> Extract(std::string_view text,
                                   const std::atomic<bool>* ownRequest = nullptr) const {
    AddressList sink;
    ExtractEmails(text, sink, Context(ownRequest));
    return sink.lines();
  }

  std::shared_ptr<const TldLists> tlds;
  ExcludeFilter exclude;
  // As the window's Stop of the file, text and URL scans, its closing, and the folder scan's own
  // request (which a folder test hands to Context). Set by a test's helpers, const ones too.
  mutable std::atomic<bool> stopFlag{false};
  mutable std::atomic<bool> closingFlag{false};
  mutable std::atomic<bool> folderStopRequest{false};
  EventPump pump;
};

using Lines = std::vector<std::string>;

}  // namespace tessarine::testing
