#include "read/PdfReader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "read/PdfLinks.h"
#include "read/PdfPages.h"
#include "read/PdfTextProcess.h"
#include "read/PictureReader.h"
#include "read/PictureTextProcess.h"

namespace tessarine {
namespace {

bool Holds(std::string_view bytes, std::string_view token) {
  return bytes.find(token) != std::string_view::npos;
}

bool IsNameDelimiter(char c) {
  return static_cast<unsigned char>(c) <= ' ' ||
         std::string_view("/[]<>(){}%").find(c) != std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a name written with #xx escapes (/U#52I is /URI) stands for /URI or /ObjStm. Escapes
// are rare, so each '#' is looked at: the name around it, from its '/', decoded.
bool HoldsEscapedLinkName(std::string_view bytes) {
  constexpr size_t kLongest = 3 * 6;  // "ObjStm" with every character escaped
  for (size_t at = bytes.find('#'); at != std::string_view::npos; at = bytes.find('#', at + 1)) {
    const size_t from = at > kLongest ? at - kLongest : 0;
    const size_t slash = bytes.substr(from, at - from).rfind('/');
    if (slash == std::string_view::npos) continue;
    std::string name;
    size_t i = from + slash + 1;
    while (i < bytes.size() && !IsNameDelimiter(bytes[i]) && name.size() <= 6) {
      if (bytes[i] == '#' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
          HexValue(bytes[i + 2]) >= 0) {
        name.push_back(static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2])));
        i += 3;
      } else {
        name.push_back(bytes[i++]);
      }
    }
    const bool ended = i == bytes.size() || IsNameDelimiter(bytes[i]);
    if (ended && (name == "URI" || name == "ObjStm")) return true;
  }
  return false;
}

// A link to a URL is an action dictionary with the key /URI, written in clear or inside a
// compressed object stream. Without either in the file there is no link target to look for.
bool MayHoldUrlLinks(std::string_view bytes) {
  return Holds(bytes, "/URI") || Holds(bytes, "/ObjStm") || HoldsEscapedLinkName(bytes);
}

// The most the object streams of a document may inflate to for its link pass: what the page
// process may take for the same document (read/PdfTextMain.cpp), and never more than room.
uint64_t LinkBudget(std::string_view bytes, size_t room) {
  const uint64_t floor = uint64_t(256) << 20;
  const uint64_t size = bytes.size();
  const uint64_t cap = size > (uint64_t(1) << 56) ? uint64_t(1) << 62 : std::max(floor, size * 100);
  return std::min<uint64_t>(cap, room);
}

std::vector<std::string> LinksOf(std::string_view bytes, size_t room) {
  return MayHoldUrlLinks(bytes) ? LinkTargetsByPage(bytes, LinkBudget(bytes, room))
                                : std::vector<std::string>();
}

// Hands out each page's text, then the targets of that page's links; gives false when out asks
// to stop.
class PageTexts {
 public:
  PageTexts(const std::vector<std::string>& links, ReaderOutput& out) : out_(out), links_(links) {}

  bool operator()(std::string_view text) {
    // This file is C++17 under clang 14 (read/CMakeLists.txt): no starts_with.
    if (text.substr(0, kDrawnPage.size()) == kDrawnPage) {
      Recognize(text.substr(kDrawnPage.size()));
    } else if (!text.empty()) {
      out_.Text(text);
    }
    if (index_ < links_.size() && !links_[index_].empty()) out_.Text(links_[index_]);
    ++index_;
    return !out_.Stopped();
  }

  // The link targets of the pages whose text never came (the page process died): they come
  // from the document's objects, not from the pages' text.
  void Rest() {
    for (; index_ < links_.size() && !out_.Stopped(); ++index_) {
      if (!links_[index_].empty()) out_.Text(links_[index_]);
    }
  }

 private:
  // A page drawn for want of text: what recognition finds in it, as the part "page N".
  void Recognize(std::string_view picture) {
    const std::string languages(out_.PictureLanguages());
    if (languages.empty() || out_.Stopped()) return;
    out_.Part("page " + std::to_string(index_ + 1));
    const PictureTextResult result = ReadPictureTextInProcess(
        picture, languages,
        [this](std::string_view text) {
          if (!text.empty()) out_.Text(text);
          return !out_.Stopped();
        },
        [this] { return out_.Stopped(); });
    out_.Part("");
    NotePictureTextResult(result, languages);
  }

  ReaderOutput& out_;
  const std::vector<std::string>& links_;
  size_t index_ = 0;
};

class PdfReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    if (out.Stopped()) return;
    const std::vector<std::string> links = LinksOf(bytes, out.Room());
    PageTexts pages(links, out);
    const auto page = [&pages](std::string_view text) { return pages(text); };
    const PdfPagesResult result = ReadPdfPagesInProcess(
        bytes, page, [&] { return out.Stopped(); }, !out.PictureLanguages().empty());
    if (result == PdfPagesResult::NoProcess) ReadPdfPages(bytes, page);
    if (result != PdfPagesResult::Stopped) pages.Rest();
  }
};

}  // namespace

std::unique_ptr<Reader> MakePdfReader() {
  return std::make_unique<PdfReader>();
}

PdfReadAhead::PdfReadAhead(std::vector<std::string> links, std::unique_ptr<PdfPagesJob> job)
    : links_(std::move(links)), job_(std::move(job)) {}
PdfReadAhead::~PdfReadAhead() = default;

std::unique_ptr<PdfReadAhead> PdfReadAhead::Start(std::string_view bytes, size_t room,
                                                  const std::function<bool()>& stopped,
                                                  bool drawEmptyPages) {
  std::unique_ptr<PdfPagesJob> job = PdfPagesJob::Start(bytes, stopped, drawEmptyPages);
  if (!job) return nullptr;
  // The link targets now, while the bytes are there: the container's reader frees them when it
  // goes on.
  return std::unique_ptr<PdfReadAhead>(new PdfReadAhead(LinksOf(bytes, room), std::move(job)));
}

bool PdfReadAhead::Ready() {
  return job_->Ready();
}

void PdfReadAhead::Finish(ReaderOutput& out) {
  if (out.Stopped()) return;
  PageTexts pages(links_, out);
  if (job_->Finish([&pages](std::string_view text) { return pages(text); },
                   [&out] { return out.Stopped(); }) == PdfPagesResult::Read) {
    pages.Rest();
  }
}

}  // namespace tessarine
