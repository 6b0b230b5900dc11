// Holds the product engine (hand-written scanner, indexed lists, precompiled exclusion
// snapshots, parsed masks, byte-level file scan) to the literal reference engine: tables of
// hostile cases, then random cases from a fixed seed. Environment:
//   TESSARINE_DIFF_CASES  random extraction cases (default 3000; other streams scale with it)
//   TESSARINE_DIFF_SEED   seed of every random stream (printed by each random test)
//   TESSARINE_DIFF_CASE   run only this case index of each stream, to replay a failure
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EventPump.h"
#include "engine/Exclude.h"
#include "engine/Extract.h"
#include "engine/StopToken.h"
#include "engine/Validation.h"
#include "engine/Wildcard.h"
#include "scan/ScanFile.h"
#include "tests/differential/Generators.h"
#include "tests/differential/ReferenceEngine.h"

namespace tessarine {
namespace {

using differential::Escape;
using differential::ExtractionCase;
using differential::Rng;

constexpr uint64_t kDefaultSeed = 0x7E55A41E;
constexpr uint64_t kDefaultCases = 3000;

// Streams: each random test draws its cases from its own stream of the one seed.
enum Stream : uint64_t {
  kExtraction = 1,
  kFiles = 2,
  kMasks = 3,
  kSyntax = 4,
  kLongTexts = 5,
  kLongCandidates = 6,
};

std::optional<uint64_t> EnvNumber(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::strtoull(value, nullptr, 0);
}

uint64_t Seed() {
  return EnvNumber("TESSARINE_DIFF_SEED").value_or(kDefaultSeed);
}
uint64_t ExtractionCases() {
  return EnvNumber("TESSARINE_DIFF_CASES").value_or(kDefaultCases);
}

// Runs body(index) for `count` cases, or for the one case that TESSARINE_DIFF_CASE names.
void ForEachCase(const char* what, uint64_t count, const std::function<void(uint64_t)>& body) {
  const auto only = EnvNumber("TESSARINE_DIFF_CASE");
  std::cout << "[ differential ] " << what << ": TESSARINE_DIFF_SEED=" << Seed()
            << (only ? " TESSARINE_DIFF_CASE=" + std::to_string(*only)
                     : " cases=" + std::to_string(count))
            << std::endl;
  if (only) {
    body(*only);
    return;
  }
  for (uint64_t i = 0; i < count && !::testing::Test::HasFailure(); ++i) body(i);
}

std::string ReplayHint(uint64_t index) {
  return "seed " + std::to_string(Seed()) + ", case " + std::to_string(index) +
         " (replay: TESSARINE_DIFF_SEED=" + std::to_string(Seed()) +
         " TESSARINE_DIFF_CASE=" + std::to_string(index) + ")";
}

std::string EscapeList(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Escape(items[i]);
  return out + "}";
}

std::string Describe(const ExtractionCase& c) {
  // A text of megabytes would bury the report; its start and its size are enough to find it.
  constexpr size_t kShown = 4000;
  std::string text = Escape(c.text);
  if (text.size() > kShown) {
    text = text.substr(0, kShown) + "... (" + std::to_string(c.text.size()) + " bytes)";
  }
  std::ostringstream out;
  out << "  text:    " << text << "\n"
      << "  generic: " << EscapeList(c.generic) << "\n"
      << "  country: " << EscapeList(c.country) << "\n"
      << "  exclude: " << EscapeList(c.excludeLines)
      << (c.excludeEnabled ? " (filter on)" : " (filter off)") << "\n";
  return out.str();
}

// The product engine's lists for the case, held as a program that runs scans holds them.
class ProductLists {
 public:
  explicit ProductLists(const ExtractionCase& c) : tlds_(TldLists::Build(c.generic, c.country)) {
    exclude_.Replace(ExcludeSnapshot::Build(c.excludeLines));
    exclude_.SetEnabled(c.excludeEnabled);
  }
  ProductLists(const ProductLists&) = delete;
  ProductLists& operator=(const ProductLists&) = delete;

  const ExcludeFilter& exclude() const { return exclude_; }

  // What an extraction is given: these lists, the stop request (nullptr: none), and, as on the
  // window's UI thread, a pump with nothing to do, which selects the pumping path.
  ExtractContext Context(const std::atomic<bool>* stop = nullptr, bool onUiThread = false) const {
    ExtractContext context;
    context.tlds = tlds_;
    context.exclude = &exclude_;
    context.stop = StopToken(stop);
    if (onUiThread) context.pump = EventPump::ForThisThread([] {});
    return context;
  }

 private:
  std::shared_ptr<const TldLists> tlds_;
  ExcludeFilter exclude_;
};

reference::Lists ReferenceLists(const ExtractionCase& c) {
  return {c.generic, c.country, reference::BuildExcludeList(c.excludeLines), c.excludeEnabled};
}

// Both engines on the case's text, the product off and on the UI thread; a description of the
// first difference, or nothing when they agree. *found receives the reference's lines.
std::optional<std::string> ExtractionDisagreement(const ExtractionCase& c,
                                                  std::vector<std::string>* found = nullptr) {
  const ProductLists product(c);
  const reference::Lists lists = ReferenceLists(c);
  if (product.exclude().Current()->entries() != lists.exclude) {
    return "exclusion list: product " + EscapeList(product.exclude().Current()->entries()) +
           ", reference " + EscapeList(lists.exclude);
  }
  AddressList productSink;
  ExtractEmails(c.text, productSink, product.Context());
  reference::Sink referenceSink;
  reference::ExtractEmails(c.text, referenceSink, lists);
  if (found) *found = referenceSink.lines();
  if (productSink.lines() != referenceSink.lines()) {
    return "with a sink: product " + EscapeList(productSink.lines()) + ", reference " +
           EscapeList(referenceSink.lines());
  }
  AddressList pumpedSink;
  ExtractEmails(c.text, pumpedSink, product.Context(nullptr, true));
  if (pumpedSink.lines() != referenceSink.lines()) {
    return "with a sink on the UI thread: product " + EscapeList(pumpedSink.lines()) +
           ", reference " + EscapeList(referenceSink.lines());
  }
  return std::nullopt;
}

// A list that raises its caller's stop request once it has taken `limit` lines.
class StoppingList : public AddressList {
 public:
  StoppingList(size_t limit, std::atomic<bool>& stop) : limit_(limit), stop_(stop) {}
  void Append(std::string_view address) override {
    AddressList::Append(address);
    if (++taken_ == limit_) stop_ = true;
  }

 private:
  size_t limit_;
  size_t taken_ = 0;
  std::atomic<bool>& stop_;
};

// The product engine stopped by its sink after `limit` new addresses, off and on the UI thread:
// it must have delivered exactly the first `limit` lines of the whole result, wherever the stop
// falls among the groups in which addresses reach the sink or are looked ahead for.
std::optional<std::string> StoppedExtractionDisagreement(const ExtractionCase& c, size_t limit,
                                                         const std::vector<std::string>& whole) {
  const ProductLists product(c);
  const std::vector<std::string> expected(
      whole.begin(), whole.begin() + static_cast<ptrdiff_t>(std::min(limit, whole.size())));
  for (const bool onUiThread : {false, true}) {
    std::atomic<bool> stop{false};
    StoppingList sink(limit, stop);
    ExtractEmailsPiece(c.text, sink, product.Context(&stop, onUiThread));
    if (sink.lines() != expected) {
      return "stopped after " + std::to_string(limit) + " lines" +
             (onUiThread ? " on the UI thread" : "") + ": product " + EscapeList(sink.lines()) +
             ", reference " + EscapeList(expected);
    }
  }
  return std::nullopt;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessarine-diff-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (path_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

 private:
  std::filesystem::path path_;
};

// The file scan of both engines on a file holding c.text as its bytes.
std::optional<std::string> FileDisagreement(const ExtractionCase& c, const TempFolder& folder) {
  const ProductLists product(c);
  const std::string path = folder.Write("scan.txt", c.text);
  AddressList productSink;
  ScanFileForEmails(path, productSink, product.Context());
  reference::Sink referenceSink;
  reference::ScanFileForEmails(path, referenceSink, ReferenceLists(c));
  if (productSink.lines() != referenceSink.lines()) {
    return "file scan: product " + EscapeList(productSink.lines()) + ", reference " +
           EscapeList(referenceSink.lines());
  }
  return std::nullopt;
}

// Makes a disagreeing case smaller while it still disagrees: drops list entries, turns the
// filter off, then cuts pieces of the text, halving the piece size down to single bytes.
ExtractionCase Shrink(ExtractionCase c,
                      const std::function<bool(const ExtractionCase&)>& disagrees) {
  // Bytes of text that the attempts may run through both engines, so that a huge case still
  // ends its report soon; what was not shrunk by then is printed as it stands.
  int64_t budget = 4 << 20;
  const auto attempt = [&](const ExtractionCase& smaller) {
    if (budget <= 0) return false;
    budget -= static_cast<int64_t>(smaller.text.size()) + 1000;
    return disagrees(smaller);
  };
  for (bool progress = true; progress && budget > 0;) {
    progress = false;
    for (auto* list : {&c.generic, &c.country, &c.excludeLines}) {
      for (size_t i = list->size(); i-- > 0;) {
        ExtractionCase smaller = c;
        auto* smallerList = list == &c.generic   ? &smaller.generic
                            : list == &c.country ? &smaller.country
                                                 : &smaller.excludeLines;
        smallerList->erase(smallerList->begin() + static_cast<ptrdiff_t>(i));
        if (attempt(smaller)) {
          c = std::move(smaller);
          progress = true;
        }
      }
    }
    if (c.excludeEnabled) {
      ExtractionCase smaller = c;
      smaller.excludeEnabled = false;
      if (attempt(smaller)) {
        c = std::move(smaller);
        progress = true;
      }
    }
    for (size_t piece = c.text.size() / 2; piece >= 1 && budget > 0; piece /= 2) {
      for (size_t at = 0; at + piece <= c.text.size() && budget > 0;) {
        ExtractionCase smaller = c;
        smaller.text.erase(at, piece);
        if (attempt(smaller)) {
          c = std::move(smaller);
          progress = true;
        } else {
          at += piece;
        }
      }
    }
  }
  return c;
}

// Fails the test with the case, made small, and both answers.
void ReportDisagreement(
    const std::string& origin, const ExtractionCase& c,
    const std::function<std::optional<std::string>(const ExtractionCase&)>& disagreement) {
  // The reference's search is quadratic in a long run that ends at a lone "@", which cutting a
  // large text can produce: only cases of moderate size are shrunk.
  const ExtractionCase small =
      c.text.size() > (64 << 10)
          ? c
          : Shrink(c, [&](const ExtractionCase& s) { return disagreement(s).has_value(); });
  ADD_FAILURE() << "product and reference disagree; " << origin << "\nsmallest input found:\n"
                << Describe(small) << "  " << disagreement(small).value_or("(agrees?)")
                << (small.text == c.text ? "" : "\noriginal input:\n" + Describe(c));
}

const std::vector<std::string> kGeneric = {"com", "net", "org", "info"};
const std::vector<std::string> kCountry = {"de", "uk", "co"};

std::string Repeat(std::string_view unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

struct TableCase {
  const char* name;
  ExtractionCase input;
};

ExtractionCase Text(std::string text) {
  return {std::move(text), kGeneric, kCountry, {}, false};
}

ExtractionCase Filtered(std::string text, std::vector<std::string> exclude) {
  return {std::move(text), kGeneric, kCountry, std::move(exclude), true};
}

ExtractionCase WithTlds(std::string text, std::vector<std::string> generic,
                        std::vector<std::string> country = {}) {
  return {std::move(text), std::move(generic), std::move(country), {}, false};
}

// A domain of the given number of "b" labels and "com": a compiled pattern searches it nesting
// one or more levels deep per label.
std::string ManyLabels(size_t labels) {
  return Repeat("b.", labels) + "com";
}

// Addresses from a pool of 37, each spelled in one of three letter cases, a few per line.
std::string ManyAddresses(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    std::string address = "user" + std::to_string(i * 7 % 37) + "@example.com";
    if (i % 3 == 1) address[0] = 'U';
    if (i % 3 == 2) address = "USER" + address.substr(4, address.find('@') - 4) + "@EXAMPLE.com";
    text += address + (i % 5 == 4 ? "\n" : " ");
  }
  return text;
}

std::vector<TableCase> HostileTexts() {
  using namespace std::string_literals;
  return {
      {"empty text", Text("")},
      {"no candidate", Text("no address here, only words. and @ signs @ apart")},
      {"dots before, inside and after",
       Text("x..john@example.com ...a@b.com c.@d.com .e@f.com g@h..com i@j.com. k@l.com.. "
            "m@n.com.x")},
      {"shared at sign", Text("john@example.com@other.org a@b@c.com @@x.com a@@b.com")},
      {"underscores", Text("a_b@example.com a@b_c.com _@_.com a@b.c_m a_@b.com")},
      {"hyphens", Text("-a@b.com a-@b.com a@-b.com a@b-.com a@b.-com a@b.co-m a@b-c.com")},
      {"the same address in other letter case",
       Text("John@Example.com john@example.COM JOHN@EXAMPLE.COM john@example.com "
            "abcdefghijklmnopqrstuvwxyz_09-@example.org ABCDEFGHIJKLMNOPQRSTUVWXYZ_09-@EXAMPLE.ORG "
            "Zz@example.org zZ@example.org zz@example.org")},
      {"every line break",
       Text("a@b.com\rb@c.com\nc@d.com\r\nd@e.com\x0b"
            "e@f.com\x0c"
            "f@g.com\xC2\x85g@h.com\xE2\x80\xA8h@i.com\xE2\x80\xA9i@j.com\tj@k.com")},
      {"line break inside a candidate", Text("a@b.\ncom a\n@b.com a@b\r.com a@\xC2\x85z.com")},
      {"NUL", Text("a@b.com\0c@d.com\0\0e\0@f.com"s)},
      {"long s", Text("\xC5\xBF"
                      "am@example.com sam@ex\xC5\xBF"
                      "ample.com sam@example.\xC5\xBF"
                      "e x@y.co\xC5\xBF tim@ab.de")},
      {"Kelvin sign", Text("\xE2\x84\xAA"
                           "ate@example.com kate@\xE2\x84\xAA.com a@b.co\xE2\x84\xAA "
                           "\xE2\x84\xAA@\xE2\x84\xAA.\xE2\x84\xAA\xE2\x84\xAA k@b.de")},
      {"other scripts",
       Text("\xD0\x96@\xD0\xBF.\xD1\x80\xD1\x84 j\xC3\xB6hn@ex\xC3\xA4mple.com "
            "\xE4\xB8\xAD\xE6\x96\x87"
            "a@b.com\xF0\x9F\x98\x80 \xC4\xB0i@b.com \xC4\xB1@b.com \xE2\x84\xAB@b.com")},
      {"ill-formed UTF-8",
       Text("\xFFjohn@example.com\xC5 \xC5john@example.org \xE2\x84x@y.com john\xC0@example.com "
            "a@b.c\xE2\x84\xAA\xE2\x84 q@w.de\xED\xA0\x80 \xC5\xC5\xBF"
            "a@b.net")},
      {"long run of dots", Text(Repeat(".", 20000) + "@example.com " + Repeat(".", 5000))},
      {"long local run without at sign", Text(Repeat("a", 20000) + " b@c.com")},
      {"many at signs", Text(Repeat("@", 10000) + "a@b.com" + Repeat("a@", 5000) + "b.com")},
      {"100 kB local part", Text(Repeat("a", 100000) + "@example.com z@y.com")},
      {"100 kB of labels", Text("a@" + Repeat("bc-d.", 20000) + "com q@w.de")},
      {"at sign at both ends", Text("@john@example.com@")},
      {"only an at sign", Text("@")},
      {"trailing full stop", Text("Mail me at john@example.com. Or jane@example.org.")},
      {"ending in capitals", Text("a@b.COM c@d.Com e@f.com")},
      {"last label too short or not letters",
       Text("a@b.c a@b.c1 a@b.1com a@1.2.3.4 a@b.c-m a@b.co_")},
      {"caseless and dotted entries",
       WithTlds("a@b.COM a@b.cxm a@b.co.uk a@b.coxuk a@b.net", {"(?i)com", "c.m"}, {"co\\.uk"})},
      {"invalid and alternation entries",
       WithTlds("a@b.com a@b.net a@b.org", {"(", "[", "(com|net)"}, {" org "})},
      {"blank and empty entries", WithTlds("a@b.com", {"", "  ", "\t"}, {})},
      {"no lists", WithTlds("a@b.com", {}, {})},
      {"exclusion by mask, regex and invalid mask",
       Filtered("john@example.com jane@test.org ab@x.de zed@x.com",
                {"*@example.com", "[abc", "^ab", "*TEST*"})},
      {"exclusion entries that are not valid masks",
       Filtered("a@b.com c@d.com john@x.com", {"[a-", "[]", "*[x"})},
      {"exclusion entry that is no valid mask but a valid regular expression",
       Filtered("a@b.com john@x.com", {"[-j]"})},
      {"exclusion repeats in other case",
       Filtered("john@example.com JOHN@x.com", {"JOHN", "john", "John"})},
      {"exclusion that matches nothing but empty", Filtered("a@b.com", {"", "^", "a*"})},
      {"thirty elements after stars",
       Filtered("abcdefghijklmnopqrstuvwxyzabcd@x.com abcdefghijklmnopqrstuvwxyzabcde@x.com",
                {Repeat("*?", 1) + "a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q*r*s*t*u*v*w*x*y*z*a*b*c*d",
                 "*a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q*r*s*t*u*v*w*x*y*z*a*b*c*d*e*"})},
      {"more addresses than a group, repeats in other case far apart", Text(ManyAddresses(300))},
      {"thousands of labels after more addresses than a group",
       Text(ManyAddresses(45) + "a@" + ManyLabels(3333) + " q@w.de")},
      {"3,331 labels", Text("a@" + ManyLabels(3331) + " q@w.de")},
      {"3,332 labels", Text("a@" + ManyLabels(3332) + " q@w.de")},
      {"3,333 labels", Text("x@y.com a@" + ManyLabels(3333) + " q@w.de")},
      {"thousands of labels, dot after",
       Text("a@" + ManyLabels(3332) + ". q@w.de a@" + ManyLabels(3332) + ".!")},
      {"thousands of labels, ill-formed after", Text("a@" + ManyLabels(3332) + ".\xC5 q@w.de")},
      {"thousands of dots in local parts",
       Text(Repeat("a.", 3328) + "a@b.com " + Repeat("c.", 3329) + "c@d.com " + Repeat("e.", 3330) +
            "e@f.com")},
      {"thousands of labels after many",
       Text("a@" + ManyLabels(1500) + " c@" + Repeat("d.", 3329) + "net")},
      {"last labels of half a million letters",
       WithTlds("a@b." + Repeat("c", 499980) + " d@e." + Repeat("f", 500000), {"[a-z]+"})},
      // Far beyond the nesting and the steps that a compiled pattern takes within small bounds.
      {"3,400 labels, then an address", Text("a@" + ManyLabels(3400) + " bob@example.com")},
      {"30,000 labels", Text("x@y.org a@" + ManyLabels(30000) + " bob@example.com q@w.de")},
      {"a last label of two million letters",
       WithTlds("a@b." + Repeat("c", 2'000'000) + " bob@example.com", {"[a-z]+", "com"})},
      {"local parts of 20,000 dots and of a megabyte",
       Text(Repeat("a.", 20000) + "a@b.com " + Repeat("ab", 500'000) + "@b.com z@y.de")},
      {"an ending pattern nested thousands deep",
       WithTlds("a@" + ManyLabels(6000) + " q@w.de", {"(b\\.)+com"}, {"de"})},
      {"exclusions that take millions of steps or nest thousands deep",
       Filtered(Repeat("a", 40) + "@b.com a@" + ManyLabels(6000) + " bob@example.com",
                {"(.*a){20}", "@(b\\.)+com$"})},
  };
}

TEST(DifferentialTable, ExtractionAgreesOnHostileTexts) {
  for (const auto& [name, input] : HostileTexts()) {
    SCOPED_TRACE(name);
    if (ExtractionDisagreement(input)) {
      ReportDisagreement(std::string("table case \"") + name + "\"", input,
                         [](const ExtractionCase& c) { return ExtractionDisagreement(c); });
    }
  }
}

TEST(DifferentialTable, FileScanAgreesForEverySignature) {
  using namespace std::string_literals;
  const std::string text = "john@example.com\r\nJane@Test.org jane@test.org\na@b.de\r";
  std::string longFile;
  for (int i = 0; longFile.size() < (6u << 20); ++i) {
    longFile += i % 5000 == 0 ? "found" + std::to_string(i) + "@example.com\n"
                              : "lorem ipsum dolor sit amet, no address here\n";
  }
  // Addresses packed around every mebibyte, so that a piece boundary at any multiple of one
  // falls inside one of them.
  std::string packedFile;
  for (int mebibyte = 1; mebibyte <= 5; ++mebibyte) {
    packedFile.append((size_t(mebibyte) << 20) - 300 - packedFile.size(), ' ');
    for (int k = 0; packedFile.size() < (size_t(mebibyte) << 20) + 300; ++k) {
      packedFile += "m" + std::to_string(mebibyte) + "a" + std::to_string(k) + "@example.com" +
                    (k % 3 == 0   ? " "
                     : k % 3 == 1 ? ","
                                  : "\xC5\xBF");
    }
  }
  const std::vector<std::pair<const char*, std::string>> files = {
      {"empty", ""},
      {"signature only, UTF-8", "\xEF\xBB\xBF"},
      {"signature only, UTF-16 LE", "\xFF\xFE"},
      {"signature only, UTF-16 BE", "\xFE\xFF"},
      {"no signature", text},
      {"no signature, NUL in the middle", "a@b.com\0c@d.com"s},
      {"no signature, ill-formed bytes", "\xFF" + text + "\xC5"},
      {"no signature, the last bytes of a Kelvin sign first", "\x84\xAA" + text},
      {"UTF-8 signature", "\xEF\xBB\xBF" + text},
      {"UTF-8 signature, ill-formed after a NUL", "\xEF\xBB\xBF" + text + "\0\xFF"s},
      {"UTF-8 signature, NUL",
       "\xEF\xBB\xBF"
       "a@b.com\0c@d.com"s},
      {"UTF-16 LE", "\xFF\xFE" + differential::Utf16Bytes(text, false)},
      {"UTF-16 BE", "\xFE\xFF" + differential::Utf16Bytes(text, true)},
      {"UTF-16 LE, odd length", "\xFF\xFE" + differential::Utf16Bytes(text, false) + "x"},
      {"UTF-16 BE, NUL", "\xFE\xFF" + differential::Utf16Bytes("a@b.com\0c@d.com"s, true)},
      {"UTF-16 LE, unpaired surrogate", "\xFF\xFE" + differential::Utf16Bytes("a@b.com ", false) +
                                            "\x00\xD8"s +
                                            differential::Utf16Bytes("c@d.com", false)},
      {"UTF-16 without signature", differential::Utf16Bytes(text, false)},
      {"lone CR line ends", "a@b.com\rc@d.com\r\re@f.com"},
      {"Unicode line breaks",
       "a@b.com\xC2\x85"
       "c@d.com\xE2\x80\xA8"
       "e@f.com"},
      // Larger than the pieces in which a file may be scanned.
      {"long file, addresses all through it", longFile},
      {"long file, addresses packed around every mebibyte", packedFile},
      {"long file, a run of candidate material longer than a piece",
       "x@y.de " + Repeat("a", 5 << 20) + "@b.com q@w.de"},
      {"long file, thousands of labels at its start", "a@" + ManyLabels(3333) + "\n" + longFile},
  };
  const TempFolder folder;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const ExtractionCase input{bytes, kGeneric, kCountry, {}, false};
    const auto disagreement = [&](const ExtractionCase& c) { return FileDisagreement(c, folder); };
    if (disagreement(input)) {
      ReportDisagreement(std::string("file \"") + name + "\"", input, disagreement);
    }
  }
  // A missing path and a folder give nothing in both.
  const ProductLists lists(ExtractionCase{{}, kGeneric, kCountry, {}, false});
  for (const std::string& path : {folder.path() + "/missing.txt", folder.path()}) {
    AddressList product;
    ScanFileForEmails(path, product, lists.Context());
    reference::Sink expected;
    reference::ScanFileForEmails(path, expected, {kGeneric, kCountry, {}, false});
    EXPECT_EQ(product.lines(), expected.lines()) << path;
  }
}

TEST(DifferentialTable, StrictSyntaxAgreesOnAddressForms) {
  using namespace std::string_literals;
  const std::vector<std::string> addresses = {
      "john@example.com",
      "John Doe <john@example.com>",
      "\"John\" \"Doe\" <john@example.com>",
      "<john@example.com>",
      "john@example.com>",
      "\"a b\"@example.com",
      "\"a\\\"b\"@example.com",
      "\"a\xC3\xA9\"@example.com",
      "a@[1.2.3.4]",
      "a@[256.1.1.1]",
      "a@[IPv6:fe80::1]",
      "a@[tag:x\\]y]",
      "a@[-:x]",
      "john@example.com\n",
      "john@example.com\r\n",
      "john@example.com\r",
      "john@example.com\xC2\x85",
      "john@example.com\xE2\x80\xA8",
      "john@example.com\x0b",
      "john@example.com\n\n",
      "john@example.com\t",
      "john@example.com\0"s,
      "a@b.COM",
      "a@b.co.uk",
      "a.@b.com",
      ".a@b.com",
      "a..b@b.com",
      "a@b..com",
      "a@-b.com",
      "a@b-.com",
      "!#$%&'*+-/=?^_`{|}~@b.com",
      "a@b.c",
      "\xE2\x84\xAA@b.com",
      "a@b.\xC5\xBF\xC5\xBF",
      "\xFFjohn@example.com",
      "",
  };
  for (const auto& tlds : std::vector<std::vector<std::string>>{
           {"com", "uk"}, {"(?i)com", "c.m"}, {"(", "[a-z]+"}, {"com$", " net "}}) {
    const auto lists = TldLists::Build(tlds, {});
    for (const auto& address : addresses) {
      EXPECT_EQ(IsValidEmail(address, *lists), reference::IsValidEmail(address, tlds, {}))
          << Escape(address) << " with " << EscapeList(tlds);
    }
  }
}

TEST(DifferentialTable, MasksAgree) {
  const std::vector<std::string> masks = {
      "",         "*",      "?",
      "*?",       "*??",    "a*?b",
      "?*",       "[a-c]x", "[!a-c]",
      "[a-]]",    "[a-]",   "[]",
      "[!]",      "[-a]",   "[!-a]",
      "[a-c-e]",  "[z-a]",  "[A-z]",
      "[a-Z]",    "[[]",    "[]]",
      "[!]]",     "[^]",    "*[",
      "*@*.*",    "**a**",  "[\xC3\xA9-\xC3\xAB]",
      "\xC3\xA9", "[_-a]",  "[a-_]",
      "[!!]",     "[a-\\]",
  };
  const std::vector<std::string> texts = {
      "",  "a", "A", "b", "x", "ax", "AX",    "d",        "]",        "[",  "-",
      "!", "_", "^", "`", "e", "ab", "a@b.c", "\xC3\xA9", "\xC3\x89", "\\", "Z"};
  for (const auto& mask : masks) {
    const auto parsed = ParsedMask::Parse(mask);
    for (const auto& text : texts) {
      const std::optional<bool> expected = reference::WildcardMatches(text, mask);
      ASSERT_EQ(parsed.has_value(), expected.has_value()) << "mask " << Escape(mask);
      if (parsed) {
        EXPECT_EQ(parsed->Matches(text), *expected) << Escape(text) << " against " << Escape(mask);
      }
    }
  }
}

TEST(DifferentialRandom, ExtractionAgrees) {
  uint64_t found = 0, sampled = 0, excludedSomething = 0;  // cases
  ForEachCase("extraction", ExtractionCases(), [&](uint64_t index) {
    Rng rng = Rng::ForCase(Seed(), kExtraction, index);
    const ExtractionCase c = differential::RandomExtractionCase(rng);
    std::vector<std::string> lines;
    if (ExtractionDisagreement(c, &lines)) {
      ReportDisagreement(ReplayHint(index), c,
                         [](const ExtractionCase& s) { return ExtractionDisagreement(s); });
      return;
    }
    found += !lines.empty();
    if (!lines.empty()) {
      const size_t limit = 1 + index % lines.size();
      if (auto d = StoppedExtractionDisagreement(c, limit, lines)) {
        ADD_FAILURE() << *d << "; " << ReplayHint(index) << "\n" << Describe(c);
        return;
      }
    }
    if (index % 8 == 0 && c.excludeEnabled) {
      reference::Lists lists = ReferenceLists(c);
      lists.excludeEnabled = false;
      reference::Sink unfiltered;
      reference::ExtractEmails(c.text, unfiltered, lists);
      ++sampled;
      excludedSomething += unfiltered.lines().size() > lines.size();
    }
  });
  std::cout << "[ differential ] " << found << " cases found addresses; the filter dropped some in "
            << excludedSomething << " of " << sampled << " sampled cases" << std::endl;
  // A generator that never produces an address, or never one that the filter drops, would
  // make the agreement above worthless.
  if (!EnvNumber("TESSARINE_DIFF_CASE") && !HasFailure()) {
    EXPECT_GT(found, ExtractionCases() / 5);
    EXPECT_GT(excludedSomething, 0u);
  }
}

// Texts of many fragments, so that the accepted addresses fill many of the groups in which they
// reach the sink; each also stopped by its sink part way through.
TEST(DifferentialRandom, LongTextsAgree) {
  uint64_t longest = 0;  // addresses found in one case
  ForEachCase("long texts", std::max<uint64_t>(ExtractionCases() / 100, 20), [&](uint64_t index) {
    Rng rng = Rng::ForCase(Seed(), kLongTexts, index);
    ExtractionCase c = differential::RandomExtractionCase(rng);
    for (size_t k = 40 + rng.Below(80); k > 0; --k) c.text += differential::RandomText(rng);
    // The common endings besides the random ones, so that many candidates are addresses.
    c.generic.insert(c.generic.end(), kGeneric.begin(), kGeneric.end());
    std::vector<std::string> lines;
    if (ExtractionDisagreement(c, &lines)) {
      ReportDisagreement(ReplayHint(index), c,
                         [](const ExtractionCase& s) { return ExtractionDisagreement(s); });
      return;
    }
    longest = std::max<uint64_t>(longest, lines.size());
    if (lines.empty()) return;
    if (auto d = StoppedExtractionDisagreement(c, 1 + rng.Below(lines.size()), lines)) {
      ADD_FAILURE() << *d << "; " << ReplayHint(index) << "\n" << Describe(c);
    }
  });
  std::cout << "[ differential ] at most " << longest << " addresses in one long text" << std::endl;
  // Texts that never fill more than a couple of groups would leave the group edges untested.
  if (!EnvNumber("TESSARINE_DIFF_CASE") && !HasFailure()) {
    EXPECT_GT(longest, 64u);
  }
}

// One candidate far longer than the others in each text, judged by a reference that searches
// under the library's default limits only.
TEST(DifferentialRandom, LongCandidatesAgree) {
  uint64_t found = 0;  // long candidates accepted
  ForEachCase(
      "long candidates", std::max<uint64_t>(ExtractionCases() / 250, 12), [&](uint64_t index) {
        Rng rng = Rng::ForCase(Seed(), kLongCandidates, index);
        ExtractionCase c = differential::RandomExtractionCase(rng);
        static const std::vector<std::string> kApart = {" ", "\r\n", ", ", "<", ""};
        const std::string candidate = differential::RandomLongCandidate(rng);
        c.text += rng.Pick(kApart) + candidate + rng.Pick(kApart) + differential::RandomText(rng) +
                  " bob@example.com";
        // Endings that accept most long candidates, a long last label of small letters included.
        c.generic.insert(c.generic.end(), kGeneric.begin(), kGeneric.end());
        c.generic.push_back("[a-z]+");
        std::vector<std::string> lines;
        if (ExtractionDisagreement(c, &lines)) {
          ReportDisagreement(ReplayHint(index), c,
                             [](const ExtractionCase& s) { return ExtractionDisagreement(s); });
          return;
        }
        found += std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.size() >= candidate.size();
        });
      });
  std::cout << "[ differential ] " << found << " long candidates accepted" << std::endl;
  // Long candidates that are all rejected would leave the acceptance of one untested.
  if (!EnvNumber("TESSARINE_DIFF_CASE") && !HasFailure()) {
    EXPECT_GT(found, 0u);
  }
}

TEST(DifferentialRandom, FileScanAgrees) {
  const TempFolder folder;
  const auto disagreement = [&](const ExtractionCase& c) { return FileDisagreement(c, folder); };
  ForEachCase("file scan", std::max<uint64_t>(ExtractionCases() / 10, 50), [&](uint64_t index) {
    Rng rng = Rng::ForCase(Seed(), kFiles, index);
    ExtractionCase c = differential::RandomExtractionCase(rng);
    c.text = differential::RandomFileBytes(rng);
    if (disagreement(c)) ReportDisagreement(ReplayHint(index), c, disagreement);
  });
}

TEST(DifferentialRandom, MasksAgree) {
  uint64_t valid = 0, matched = 0;
  ForEachCase("masks", ExtractionCases() * 4, [&](uint64_t index) {
    Rng rng = Rng::ForCase(Seed(), kMasks, index);
    const std::string mask = differential::RandomMask(rng);
    const std::string text = differential::RandomMaskText(rng, mask);
    const std::optional<bool> expected = reference::WildcardMatches(text, mask);
    const auto parsed = ParsedMask::Parse(mask);
    ASSERT_EQ(parsed.has_value(), expected.has_value())
        << "validity of mask " << Escape(mask) << "; " << ReplayHint(index);
    if (!expected) {
      EXPECT_THROW(WildcardMatches(text, mask), InvalidMaskError) << Escape(mask);
      return;
    }
    ++valid;
    matched += *expected;
    ASSERT_EQ(parsed->Matches(text), *expected)
        << Escape(text) << " against mask " << Escape(mask) << "; " << ReplayHint(index);
    ASSERT_EQ(WildcardMatches(text, mask), *expected) << Escape(mask);
  });
  if (!EnvNumber("TESSARINE_DIFF_CASE") && !HasFailure()) {
    EXPECT_GT(valid, ExtractionCases());
    EXPECT_GT(matched, ExtractionCases() / 2);
  }
}

TEST(DifferentialRandom, StrictSyntaxAgrees) {
  uint64_t valid = 0;
  ForEachCase("strict syntax", ExtractionCases(), [&](uint64_t index) {
    Rng rng = Rng::ForCase(Seed(), kSyntax, index);
    const auto generic = differential::RandomTldList(rng);
    const auto country = differential::RandomTldList(rng);
    const std::string address = differential::RandomAddressLike(rng);
    const auto lists = TldLists::Build(generic, country);
    const bool expected = reference::IsValidEmail(address, generic, country);
    valid += expected;
    ASSERT_EQ(IsValidEmail(address, *lists), expected)
        << Escape(address) << " with generic " << EscapeList(generic) << ", country "
        << EscapeList(country) << "; " << ReplayHint(index);
  });
  if (!EnvNumber("TESSARINE_DIFF_CASE") && !HasFailure()) {
    EXPECT_GT(valid, ExtractionCases() / 20);
  }
}

}  // namespace
}  // namespace tessarine
