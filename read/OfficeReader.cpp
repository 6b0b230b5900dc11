#include "read/OfficeReader.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "read/XmlText.h"
#include "read/ZipReader.h"

namespace tessarine {
namespace {

const XmlTextRules kWordRules{
    .blocks = {"p"},
    .breaks = {"tab", "br", "cr"},
    // A soft hyphen shows only where a line breaks: it adds nothing to the word.
    .hyphens = {"noBreakHyphen"},
    // Field codes hold the targets of links written as fields, HYPERLINK "mailto:...".
    .holders = {"t", "instrText"},
    .skipped = {},
    .links = {{"fldSimple", "instr", {}, {}}},
    .holdersIf = {},
};

const XmlTextRules kSharedStringRules{
    .blocks = {"si"},
    .breaks = {},
    .holders = {"t"},
    // Phonetic guides would run into the text they annotate.
    .skipped = {"rPh"},
    .links = {},
    .holdersIf = {},
};

const XmlTextRules kSheetRules{
    .blocks = {"c"},
    .breaks = {},
    .holders = {"t"},
    .skipped = {"rPh"},
    .links = {{"hyperlink", "display", {}, {}}},
    // A formula's text result (an address put together from a name and a domain, say) is kept
    // in the cell as its value; the formula itself is not text.
    .holdersIf = {{"v", "c", "t", "str"}},
};

const XmlTextRules kSheetCommentRules{
    .blocks = {"comment"},
    .breaks = {},
    .holders = {"t"},
    .skipped = {"rPh"},
    .links = {},
    .holdersIf = {},
};

const XmlTextRules kSlideRules{
    .blocks = {"p"},
    .breaks = {"br", "tab"},
    .holders = {"t"},
    .skipped = {},
    .links = {},
    .holdersIf = {},
};

// Relationship parts hold no text: no element of theirs is called "-".
const XmlTextRules kRelationshipRules{
    .blocks = {},
    .breaks = {},
    .holders = {"-"},
    .skipped = {},
    .links = {{"Relationship", "Target", "TargetMode", "External"}},
    .holdersIf = {},
};

const XmlTextRules kMetadataRules{
    .blocks = {},
    .breaks = {},
    .holders = {},
    .skipped = {},
    .links = {},
    .holdersIf = {},
    .everyElementIsBlock = true,
};

const XmlTextRules kOpenDocumentRules{
    .blocks = {"p", "h"},
    // A note's citation number would run into the word before it.
    .breaks = {"s", "tab", "line-break", "note"},
    .holders = {},
    .skipped = {},
    .links = {{"a", "href", {}, {}}},
    .holdersIf = {},
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The number N in "<prefix>N.xml", or -1.
long PartNumber(std::string_view name, std::string_view prefix) {
  if (!StartsWith(name, prefix) || !EndsWith(name, ".xml")) return -1;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (digits.empty() || digits.size() > 9) return -1;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// What to do with one member of the container.
struct Plan {
  enum class How { Skip, Stream, Later, Nested } how = How::Skip;
  const XmlTextRules* rules = nullptr;
  long order = 0;  // Later parts are read by this key once the container has been walked
};

// Parts that wait for their turn are held as the texts they give, not as their XML, and all of
// them together in at most this much (or the room left, when less): beyond it what waits is
// handed over as it stands, out of order, rather than held without end.
constexpr size_t kHeldBytes = size_t(64) << 20;

struct LaterPart {
  long order;
  std::vector<std::string> texts;
};

// The output of the parts that wait: their texts are held until the container has been walked,
// unless they would take more than the limit.
class HeldTexts : public ReaderOutput {
 public:
  HeldTexts(ReaderOutput& out, std::vector<LaterPart>& later) : out_(out), later_(later) {}

  // Texts from now on are the ones of a part of this order.
  void StartPart(long order) {
    passing_ = false;
    later_.push_back({order, {}});
  }

  void Text(std::string_view utf8) override {
    if (!passing_ && held_ + utf8.size() > std::min(kHeldBytes, out_.Room())) {
      HandOver();
      passing_ = true;  // for the rest of this part
    }
    if (passing_) {
      out_.Text(utf8);
      return;
    }
    later_.back().texts.emplace_back(utf8);
    held_ += utf8.size();
  }
  bool File(std::string_view, std::string_view) override { return false; }
  size_t Room() const override { return out_.Room(); }
  bool Stopped() override { return out_.Stopped(); }

  // Hands over what is held, in the order of the parts; false when out asked to stop.
  bool HandOver() {
    std::stable_sort(later_.begin(), later_.end(),
                     [](const LaterPart& a, const LaterPart& b) { return a.order < b.order; });
    for (LaterPart& part : later_) {
      for (std::string& text : part.texts) {
        if (out_.Stopped()) return false;
        out_.Text(text);
        std::string().swap(text);
      }
    }
    later_.clear();
    held_ = 0;
    return !out_.Stopped();
  }

 private:
  ReaderOutput& out_;
  std::vector<LaterPart>& later_;
  size_t held_ = 0;
  bool passing_ = false;
};

// Where office documents keep their pictures: word/media/, xl/media/, ppt/media/ in OOXML,
// Pictures/ in OpenDocument.
bool IsPicturePart(std::string_view name) {
  return name.find("/media/") != std::string_view::npos || name.starts_with("Pictures/");
}

// One pass over the container: parts are parsed as they are inflated; those whose order in the
// document differs from their order in the container wait as the texts they gave.
template <typename Classify>
void ReadParts(std::string_view bytes, ReaderOutput& out, Classify classify) {
  ZipReader zip(bytes);
  std::string name;
  int64_t size = 0;
  std::vector<LaterPart> later;
  HeldTexts held(out, later);
  while (!out.Stopped() && zip.Next(&name, &size)) {
    Plan plan = classify(std::string_view(name));
    // The pictures of a document hold text only for a read that recognises it.
    if (plan.how == Plan::How::Skip && !out.PictureLanguages().empty() && IsPicturePart(name)) {
      plan.how = Plan::How::Nested;
    }
    switch (plan.how) {
      case Plan::How::Skip:
        break;
      case Plan::How::Stream:
      case Plan::How::Later: {
        ReaderOutput* target = &out;
        if (plan.how == Plan::How::Later) {
          held.StartPart(plan.order);
          target = &held;
        }
        XmlText text(*plan.rules, *target);
        zip.Read(out.Room(), [&text](std::string_view piece) { return text.Feed(piece); });
        text.Finish();
        if (text.Stopped()) return;
        break;
      }
      case Plan::How::Nested: {
        std::string data;
        if (zip.ReadAll(out.Room(), &data) == ZipReader::Data::Complete && !out.File(name, data)) {
          return;
        }
        break;
      }
    }
  }
  held.HandOver();
}

Plan ClassifyOoxml(std::string_view name) {
  using How = Plan::How;
  if (EndsWith(name, ".rels")) return {How::Stream, &kRelationshipRules};
  if (name == "docProps/core.xml" || name == "docProps/app.xml") {
    return {How::Stream, &kMetadataRules};
  }
  if (StartsWith(name, "word/")) {
    const std::string_view part = name.substr(5);
    if (part == "document.xml" || part == "footnotes.xml" || part == "endnotes.xml" ||
        part == "comments.xml" || PartNumber(part, "header") >= 0 ||
        PartNumber(part, "footer") >= 0) {
      return {How::Stream, &kWordRules};
    }
  }
  if (name == "xl/sharedStrings.xml") return {How::Stream, &kSharedStringRules};
  if (PartNumber(name, "xl/worksheets/sheet") >= 0) return {How::Stream, &kSheetRules};
  if (PartNumber(name, "xl/comments") >= 0) return {How::Stream, &kSheetCommentRules};
  // Slides in the order of their numbers, then the speaker notes.
  if (const long n = PartNumber(name, "ppt/slides/slide"); n >= 0) {
    return {How::Later, &kSlideRules, n};
  }
  if (const long n = PartNumber(name, "ppt/notesSlides/notesSlide"); n >= 0) {
    return {How::Later, &kSlideRules, (1L << 30) + n};
  }
  if (name.find("/embeddings/") != std::string_view::npos) return {How::Nested};
  return {};
}

Plan ClassifyOpenDocument(std::string_view name) {
  using How = Plan::How;
  if (name == "meta.xml") return {How::Stream, &kMetadataRules};
  if (name == "content.xml" || name == "styles.xml" || EndsWith(name, "/content.xml")) {
    return {How::Stream, &kOpenDocumentRules};
  }
  return {};
}

class OoxmlReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    ReadParts(bytes, out, ClassifyOoxml);
  }
};

class OpenDocumentReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    ReadParts(bytes, out, ClassifyOpenDocument);
  }
};

}  // namespace

std::unique_ptr<Reader> MakeOoxmlReader() {
  return std::make_unique<OoxmlReader>();
}

std::unique_ptr<Reader> MakeOpenDocumentReader() {
  return std::make_unique<OpenDocumentReader>();
}

}  // namespace tessarine
