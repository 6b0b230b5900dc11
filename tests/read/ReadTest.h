// The fixture of the read tests: ReadDocument on bytes made by the test, every text it gives
// run through the one extraction, so that a test judges what the user would see (the addresses)
// and where each text came from (its nested path). The read and the extraction take the
// fixture's context (its lists, flags and pump). Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/Documents.h"
#include "tests/support/EngineTest.h"

namespace tessarine::testing {

struct ReadResult {
  Lines found;                                             // the addresses, in order
  std::vector<std::pair<std::string, std::string>> texts;  // (source, text), in order
  // The sources of the texts that held this address.
  std::vector<std::string> SourcesOf(std::string_view address) const {
    std::vector<std::string> sources;
    for (const auto& [source, text] : texts) {
      if (text.find(address) != std::string::npos) sources.push_back(source);
    }
    return sources;
  }
  std::string AllText() const {
    std::string all;
    for (const auto& text : texts) all += text.second + "\n";
    return all;
  }
};

class ReadTest : public EngineTest {
 protected:
  ReadResult Read(std::string_view name, std::string_view bytes,
                  const DocumentOptions& options = {}) const {
    struct Collect : DocumentTexts {
      explicit Collect(ExtractContext c) : context(std::move(c)) {}
      ExtractContext context;
      ReadResult result;
      AddressList sink;
      bool Text(std::string_view source, std::string_view utf8) override {
        result.texts.emplace_back(std::string(source), std::string(utf8));
        ExtractEmails(utf8, sink, context);
        return true;
      }
    } collect(Context());
    DocumentOptions withContext = options;
    withContext.stop = collect.context.stop;
    withContext.pump = collect.context.pump;
    ReadDocument(name, bytes, withContext, collect);
    collect.result.found = collect.sink.lines();
    return collect.result;
  }
};

}  // namespace tessarine::testing
