// ExtractEmails: which candidates the loose pattern finds and how they are judged, the sink, the
// three flags a stop token watches, and the pumping of UI events in between, which may run a
// nested extraction or replace the exclusion list.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Extract.h"
#include "engine/Text.h"
#include "tests/support/EngineTest.h"

namespace tessarine {
namespace {

using namespace std::string_literals;
using testing::EngineTest;
using testing::Lines;

// A sink that records how it is used; onAppend runs after the line is added.
class RecordingSink : public AddressSink {
 public:
  bool Contains(std::string_view address) override {
    ++containsCalls;
    for (const auto& line : lines) {
      if (AsciiLower(line) == AsciiLower(address)) return true;
    }
    return false;
  }
  void Append(std::string_view address) override {
    lines.emplace_back(address);
    if (onAppend) onAppend();
  }

  Lines lines;
  int containsCalls = 0;
  std::function<void()> onAppend;
};

struct CandidateCase {
  const char* name;
  std::string text;
  Lines found;
};

class Candidates : public EngineTest, public ::testing::WithParamInterface<CandidateCase> {};

// The lists hold com, org, net, de and uk in small letters.
TEST_P(Candidates, GiveTheseAddresses) {
  EXPECT_EQ(Extract(GetParam().text), GetParam().found);
}

const CandidateCase kCandidateCases[] = {
    {"EmptyText", "", {}},
    {"NoCandidate", "no address here @ all, x@y and @b.com", {}},
    {"Simple", "write to a@b.com now", {"a@b.com"}},
    {"InTextOrder", "z@a.com, a@z.org", {"z@a.com", "a@z.org"}},
    {"SameAddressOtherCaseKeepsFirstSpelling",
     "Joe@Mail.com joe@mail.com JOE@MAIL.com",
     {"Joe@Mail.com"}},
    {"SentenceFullStop", "Mail a@b.com.", {"a@b.com"}},
    {"DotsThenSpace", "a@b.com.. next", {"a@b.com"}},
    {"WordThenDots", "see...a@b.com", {}},
    {"DotsWithoutWord", "..a@b.com", {}},
    {"SearchGoesOnAfterRejectedCandidate", "x ...a@b.com y c@d.org", {"c@d.org"}},
    {"UnderscoreInDomainRejectsWholeCandidate", "a@b_c.com", {}},
    {"AddressInsideRejectedCandidateNotFound", "x@sub_x.a@b.com", {}},
    {"SharedAtGivesFirstDomainOnly", "a@b.com@c.org", {"a@b.com"}},
    {"SharedAtSecondDomainNoCandidate", "a@b.x@c.org", {}},
    {"CapitalEnding", "a@b.COM", {}},
    {"EveryLineEnd",
     "a@b.com\rc@d.org\nE@f.net\r\ng@h.de",
     {"a@b.com", "c@d.org", "E@f.net", "g@h.de"}},
    {"NoAddressAcrossLineEnd", "a@b.\ncom", {}},
    {"NulSeparates", "a@b.com\0c@d.org"s, {"a@b.com", "c@d.org"}},
    {"NonAsciiLetterEndsLocalRun", "\xC3\xBCmail@b.com", {"mail@b.com"}},
    {"ReplacementCharacterSeparates", "\xEF\xBF\xBD"s + "a@b.com", {"a@b.com"}},
    // Caseless matching in UTF mode lets the Kelvin sign and the long s into the classes.
    {"KelvinSignJoinsCandidate", "\xE2\x84\xAA"s + "a@b.com", {}},
    {"LongSJoinsDomain", "a@b\xC5\xBF.com x@y.org", {"x@y.org"}},
    {"HyphensAndUnderscoresInLocal", "-a_b-@x.de", {"-a_b-@x.de"}},
    {"LabelStartsWithHyphen", "a@-b.com", {}},
    {"LabelEndsWithHyphen", "a@b-.com", {}},
    {"DigitLabel", "a@123.com", {"a@123.com"}},
    {"DigitLastLabel", "a@b.123 c@d.de", {"c@d.de"}},
    {"SingleLetterLastLabel", "a@b.c d@e.de", {"d@e.de"}},
    {"SubdomainsAndCountryEnding", "a@mail.b.co.uk", {"a@mail.b.co.uk"}},
    {"DomainTakesEveryLabel", "a@b.com.org", {"a@b.com.org"}},
    {"UnlistedLastLabelRejectsWhole", "a@b.com.xyz", {}},
    {"AngleBrackets", "<a@b.com>", {"a@b.com"}},
    {"MailHeader", "\"John\" <john@x.org>;mary@y.net", {"john@x.org", "mary@y.net"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Candidates, ::testing::ValuesIn(kCandidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Repeat(std::string_view unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// Candidates long enough, and entries hostile enough, for a search of the compiled patterns to
// nest thousands deep or take millions of steps. Each is judged on its own, exactly as the
// patterns judge it when given what they ask for, and the scan always goes on after it.
struct HostileCase {
  const char* name;
  std::string text;
  Lines generic;  // the country list holds de and uk
  Lines exclude;  // the filter is on when it holds entries
  Lines found;
};

class HostileCandidates : public EngineTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCandidates, AreJudgedAloneAndTheScanGoesOn) {
  const HostileCase& c = GetParam();
  UseTldLists(c.generic, {"de", "uk"});
  if (!c.exclude.empty()) UseExcludeEntries(c.exclude);
  for (const bool onUiThread : {false, true}) {
    SCOPED_TRACE(onUiThread ? "on the UI thread" : "on a worker");
    if (onUiThread) InstallPump([] {});
    RecordingSink sink;
    EXPECT_TRUE(ExtractEmailsPiece(c.text, sink, Context())) << "the extraction ended early";
    EXPECT_EQ(sink.lines, c.found);
    RemovePump();
  }
}

std::vector<HostileCase> HostileCases() {
  const Lines common = {"com", "org", "net"};
  const std::string labels3400 = "a@" + Repeat("b.", 3400) + "com";
  const std::string labels30000 = "a@" + Repeat("b.", 30000) + "com";
  const std::string dottedLocal = Repeat("a.", 5000) + "a@b.com";
  const std::string lastLabel = "a@b." + std::string(600'000, 'c');
  const std::string forty = std::string(40, 'a') + "@b.com";
  const std::string sixtyThenCb = "q@w." + std::string(60, 'a') + "cb";
  return {
      {"ThousandsOfLabels",
       labels3400 + " bob@example.com",
       common,
       {},
       {labels3400, "bob@example.com"}},
      {"TensOfThousandsOfLabels",
       "x@y.org " + labels30000 + " bob@example.com",
       common,
       {},
       {"x@y.org", labels30000, "bob@example.com"}},
      {"ThousandsOfLabelsUnlistedEnding",
       "a@" + Repeat("b.", 3400) + "xyz bob@example.com",
       common,
       {},
       {"bob@example.com"}},
      {"ThousandsOfLocalPartDots",
       dottedLocal + " bob@example.com",
       common,
       {},
       {dottedLocal, "bob@example.com"}},
      {"LastLabelOfMoreThanHalfAMillionLetters",
       lastLabel + " bob@example.com",
       {"com", "c+"},
       {},
       {lastLabel, "bob@example.com"}},
      // The first entry backtracks past every limit on the first candidate; the second one
      // still decides it.
      {"EndingPatternThatGivesUp",
       sixtyThenCb + " bob@example.com",
       {"(a|aa)+c", "a+cb", "com"},
       {},
       {sixtyThenCb, "bob@example.com"}},
      {"ExclusionThatTakesMillionsOfSteps",
       forty + " bob@example.com",
       common,
       {"(.*a){20}"},
       {"bob@example.com"}},
      {"ExclusionThatGivesUp",
       forty + " bob@example.com",
       common,
       {"(a+)+b"},
       {forty, "bob@example.com"}},
      {"ExclusionNestedThousandsDeep",
       labels3400 + " bob@example.com",
       common,
       {"@(b\\.)+com$"},
       {"bob@example.com"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCandidates, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The sink, not the extraction, knows what it holds: a line removed meanwhile is new again.
TEST_F(EngineTest, SinkIsAskedForEveryCandidate) {
  RecordingSink sink;
  bool removed = false;
  InstallPump([&] {
    if (!removed && sink.lines.size() == 1) {
      sink.lines.clear();
      removed = true;
    }
  });
  ExtractEmails("a@b.com x A@B.com", sink, Context());
  EXPECT_TRUE(removed);
  EXPECT_EQ(sink.lines, Lines{"A@B.com"});
  EXPECT_EQ(sink.containsCalls, 2);
}

enum class Request { Stop, Closing, Own };

struct StopCase {
  const char* name;
  Request request;
};

class StopRequested : public EngineTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  void Raise() {
    switch (GetParam().request) {
      case Request::Stop:
        stopFlag = true;
        break;
      case Request::Closing:
        closingFlag = true;
        break;
      case Request::Own:
        own = true;
        break;
    }
  }
  Lines Run(RecordingSink& sink) {
    ExtractEmails("a@b.com c@d.org e@f.net", sink, Context(&own));
    return sink.lines;
  }
  std::atomic<bool> own{false};
};

TEST_P(StopRequested, BeforeTheCallAddsNothing) {
  Raise();
  RecordingSink sink;
  EXPECT_EQ(Run(sink), Lines{});
  EXPECT_EQ(sink.containsCalls, 0);
}

TEST_P(StopRequested, DuringAppendFinishesThatCandidateAndExaminesNoMore) {
  RecordingSink sink;
  sink.onAppend = [this] { Raise(); };
  EXPECT_EQ(Run(sink), Lines{"a@b.com"});
  EXPECT_EQ(sink.containsCalls, 1);
}

TEST_P(StopRequested, FromThePumpAfterAnAppendEndsBeforeTheNextCandidate) {
  RecordingSink sink;
  InstallPump([&] {
    if (sink.lines.size() == 2) Raise();
  });
  EXPECT_EQ(Run(sink), (Lines{"a@b.com", "c@d.org"}));
  EXPECT_EQ(sink.containsCalls, 2);
}

const StopCase kStopCases[] = {
    {"Stop", Request::Stop},
    {"Closing", Request::Closing},
    {"CallersOwnRequest", Request::Own},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopRequested, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Off the UI thread the accepted addresses reach the sink in groups. A stop raised from the sink,
// at any place in a group or at its edges, still lets no later address in, and an error from the
// sink ends the extraction there.
TEST_F(EngineTest, SinkStopsTheExtractionAfterAnyAddress) {
  std::string text;
  Lines all;
  for (int i = 0; i < 100; ++i) {
    all.push_back("u" + std::to_string(i) + "@x.org");
    // Each address twice, the second time in capitals, which the sink is asked for and holds.
    text += all.back() + " U" + std::to_string(i) + "@X.org ";
  }
  enum class Ending { Stop, Error };
  for (const Ending ending : {Ending::Stop, Ending::Error}) {
    for (const size_t last : {1, 15, 16, 17, 31, 32, 33, 64, 99, 100}) {
      SCOPED_TRACE(std::to_string(last) + (ending == Ending::Stop ? " then stop" : " then error"));
      std::atomic<bool> own{false};
      RecordingSink sink;
      sink.onAppend = [&] {
        if (sink.lines.size() != last) return;
        if (ending == Ending::Error) throw std::runtime_error("sink full");
        own = true;
      };
      const bool whole = ExtractEmailsPiece(text, sink, Context(&own));
      EXPECT_EQ(sink.lines, Lines(all.begin(), all.begin() + static_cast<ptrdiff_t>(last)));
      // Asked for every candidate up to the last address taken, and for none after it.
      EXPECT_EQ(sink.containsCalls, static_cast<int>(2 * last - 1));
      EXPECT_FALSE(whole);
    }
  }
}

// The scanner reads no byte outside the text, whatever partial character stands at either end:
// each text is placed right after an inaccessible page and then right before one, so that a
// read across either edge ends the test.
TEST_F(EngineTest, ScanStaysInsideTheText) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* mapping =
      ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* const middle = static_cast<char*>(mapping) + page;
  ASSERT_EQ(::mprotect(mapping, page, PROT_NONE), 0);
  ASSERT_EQ(::mprotect(middle + page, page, PROT_NONE), 0);
  const struct {
    std::string text;
    Lines found;
  } cases[] = {
      {"\xAA@b.com", {}},
      {"\xAA"s + "abc@b.com", {"abc@b.com"}},
      {"\x84\xAA"s + "a@b.com", {"a@b.com"}},
      {"\xBF@b.com", {}},
      {"\xBF"s + "a@b.com", {"a@b.com"}},
      {"\xE2\x84\xAA"s + "a@b.com", {}},
      {"a@b.com\xC5", {"a@b.com"}},
      {"a@b.com\xE2\x84", {"a@b.com"}},
      {"a@b.com.", {"a@b.com"}},
      {"a@b.", {}},
      {"a@", {}},
      {"@", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_LE(c.text.size(), page);
    std::memcpy(middle, c.text.data(), c.text.size());
    EXPECT_EQ(Extract(std::string_view(middle, c.text.size())), c.found);
    char* const atEnd = middle + page - c.text.size();
    std::memcpy(atEnd, c.text.data(), c.text.size());
    EXPECT_EQ(Extract(std::string_view(atEnd, c.text.size())), c.found);
  }
  ::munmap(mapping, 3 * page);
}

TEST_F(EngineTest, UnsetOwnRequestStopsNothing) {
  std::atomic<bool> own{false};
  EXPECT_EQ(Extract("a@b.com c@d.org", &own), (Lines{"a@b.com", "c@d.org"}));
}

TEST_F(EngineTest, PumpDoesNothingWithoutHook) {
  int calls = 0;
  InstallPump([&] { ++calls; });
  RemovePump();
  pump.Run();
  EXPECT_EQ(Extract("a@b.com c@d.org"), (Lines{"a@b.com", "c@d.org"}));
  EXPECT_EQ(calls, 0);
}

// A context copied to a worker takes its pump along, which does nothing there.
TEST_F(EngineTest, PumpRunsOnlyOnTheInstallingThread) {
  std::atomic<int> calls{0};
  InstallPump([&] { ++calls; });
  Lines onWorker;
  std::thread worker([&, context = Context()] {
    context.pump.Run();
    AddressList sink;
    ExtractEmails("a@b.com c@d.org", sink, context);
    onWorker = sink.lines();
  });
  worker.join();
  EXPECT_EQ(onWorker, (Lines{"a@b.com", "c@d.org"}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Extract("a@b.com c@d.org"), (Lines{"a@b.com", "c@d.org"}));
  EXPECT_GT(calls, 0);
}

// A Scan command of another tab may run inside the pump; each call keeps its own place.
TEST_F(EngineTest, NestedExtractionFromPumpLeavesOuterCallIntact) {
  AddressList outer, inner;
  bool nested = false;
  InstallPump([&] {
    if (nested || outer.lines().size() != 1) return;
    nested = true;
    ExtractEmails("a much longer inner text: c@d.org then a@b.com and finally x@y.net", inner,
                  Context());
  });
  ExtractEmails("a@b.com e@f.de g@h.uk", outer, Context());
  EXPECT_TRUE(nested);
  EXPECT_EQ(outer.lines(), (Lines{"a@b.com", "e@f.de", "g@h.uk"}));
  EXPECT_EQ(inner.lines(), (Lines{"c@d.org", "a@b.com", "x@y.net"}));
}

TEST_F(EngineTest, ExclusionListReplacedDuringPumpAppliesFromNextCandidate) {
  UseExcludeEntries({"*@c.org"});
  AddressList sink;
  bool replaced = false;
  InstallPump([&] {
    if (replaced || sink.lines().size() != 1) return;
    replaced = true;
    exclude.Replace(ExcludeSnapshot::Build({"*@b.org"}));
  });
  ExtractEmails("x@c.org a@a.org b@b.org c@c.org", sink, Context());
  EXPECT_TRUE(replaced);
  EXPECT_EQ(sink.lines(), (Lines{"a@a.org", "c@c.org"}));
}

TEST_F(EngineTest, ExcludedAddressesAreSkippedOthersKept) {
  UseExcludeEntries({"*@spam.com", "noreply"});
  EXPECT_EQ(Extract("a@spam.com noreply@x.org b@SPAM.COM.de c@ok.net"),
            (Lines{"b@SPAM.COM.de", "c@ok.net"}));
}

// An entry that is no valid mask only loses its mask test; extraction goes on.
TEST_F(EngineTest, InvalidMaskEntryDoesNotEndExtraction) {
  UseExcludeEntries({"[a-]"});
  EXPECT_EQ(Extract("bob@x.org ann@x.org cid@x.org"), (Lines{"bob@x.org", "cid@x.org"}));
  UseExcludeEntries({"[abc"});
  EXPECT_EQ(Extract("bob@x.org ann@x.org"), (Lines{"bob@x.org", "ann@x.org"}));
}

TEST_F(EngineTest, PathologicalEntriesDoNotHangExtraction) {
  std::string manyStars;
  for (int i = 0; i < 29; ++i) manyStars += "*a";
  UseExcludeEntries({"(a+)+$", manyStars + "*z"});
  const std::string longLocal(20'000, 'a');
  EXPECT_EQ(Extract(longLocal + "@example.com and b@c.org"),
            (Lines{longLocal + "@example.com", "b@c.org"}));
}

// A pattern that backtracks may take a good part of a second before its search gives up, so the
// window runs its events before every exclusion entry and every ending that is a pattern, not
// once per candidate.
TEST_F(EngineTest, PumpRunsBeforeEveryExclusionEntryAndEveryEndingPattern) {
  int calls = 0;
  InstallPump([&] { ++calls; });
  UseExcludeEntries({"one", "two", "three", "four"});
  EXPECT_FALSE(exclude.IsExcluded("bob@example.com", pump));
  EXPECT_GE(calls, 4);

  UseTldLists({"c.m", "x[y]z", "(?:net)"}, {});
  calls = 0;
  EXPECT_FALSE(tlds->IsValidCandidate("bob@example.org", pump));
  EXPECT_GE(calls, 3);
}

}  // namespace
}  // namespace tessarine
