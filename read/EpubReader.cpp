#include "read/EpubReader.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Text.h"
#include "read/XmlText.h"
#include "read/ZipReader.h"

namespace tessarine {
namespace {

// The most that content documents stored ahead of their turn may hold while they wait.
constexpr size_t kHeldBytes = size_t(64) << 20;

// The package's metadata: one value per element; the manifest and the spine are structure.
const XmlTextRules kPackageRules{
    .blocks = {},
    .breaks = {},
    .holders = {},
    .skipped = {"manifest", "spine", "guide", "bindings"},
    .links = {},
    .holdersIf = {},
    .everyElementIsBlock = true,
};

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s = s.substr(s.size() - suffix.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool IsHtmlName(std::string_view name) {
  return EndsWithNoCase(name, ".xhtml") || EndsWithNoCase(name, ".html") ||
         EndsWithNoCase(name, ".htm");
}

const char* Attribute(const char** attributes, std::string_view wanted) {
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    std::string_view name(a[0]);
    const size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name == wanted) return a[1];
  }
  return nullptr;
}

// The member name that href, relative to the package file at package, points at.
std::string Resolve(std::string_view package, std::string_view href) {
  const size_t hash = href.find('#');
  if (hash != std::string_view::npos) href = href.substr(0, hash);
  const size_t slash = package.rfind('/');
  std::string path =
      slash == std::string_view::npos ? std::string() : std::string(package.substr(0, slash + 1));
  path += PercentDecode(href);
  std::vector<std::string_view> segments;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string resolved;
  for (const std::string_view segment : segments) {
    if (!resolved.empty()) resolved.push_back('/');
    resolved.append(segment);
  }
  return resolved;
}

// The content documents of the spine, in reading order, each once.
std::vector<std::string> Spine(std::string_view packageName, std::string_view package) {
  std::unordered_map<std::string, std::string> manifest;  // id -> href
  std::vector<std::string> order;                         // idrefs
  VisitXmlElements(package, [&](std::string_view element, const char** attributes) {
    if (element == "item") {
      const char* id = Attribute(attributes, "id");
      const char* href = Attribute(attributes, "href");
      if (id != nullptr && href != nullptr) manifest.emplace(id, href);
    } else if (element == "itemref") {
      if (const char* idref = Attribute(attributes, "idref")) order.emplace_back(idref);
    }
  });
  std::vector<std::string> spine;
  for (const std::string& idref : order) {
    const auto item = manifest.find(idref);
    if (item == manifest.end()) continue;
    std::string path = Resolve(packageName, item->second);
    if (std::find(spine.begin(), spine.end(), path) == spine.end()) spine.push_back(path);
  }
  return spine;
}

class EpubReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    // First pass: the container and the package files, which are small.
    std::string container;
    std::map<std::string, std::string> packages;
    {
      ZipReader zip(bytes);
      std::string name;
      int64_t size = 0;
      while (zip.Next(&name, &size)) {
        if (name == "META-INF/container.xml") {
          zip.ReadAll(out.Room(), &container);
        } else if (EndsWithNoCase(name, ".opf")) {
          std::string package;
          if (zip.ReadAll(out.Room(), &package) == ZipReader::Data::Complete) {
            packages.emplace(name, std::move(package));
          }
        }
      }
    }
    if (out.Stopped()) return;
    std::string packageName;
    VisitXmlElements(container, [&](std::string_view element, const char** attributes) {
      if (element != "rootfile" || !packageName.empty()) return;
      if (const char* path = Attribute(attributes, "full-path")) packageName = path;
    });
    if (packages.find(packageName) == packages.end()) {
      packageName = packages.empty() ? std::string() : packages.begin()->first;
    }
    std::vector<std::string> spine;
    if (!packageName.empty()) {
      const std::string& package = packages[packageName];
      if (!XmlText::Read(kPackageRules, package, out)) return;
      spine = Spine(packageName, package);
    }
    packages.clear();
    HandBack(bytes, spine, out);
  }

 private:
  // Second pass: the content documents. They are handed back as soon as their turn comes;
  // only those stored ahead of their turn wait in memory, within the room left and at most
  // kHeldBytes: beyond that what waits is handed back as it stands, out of order.
  static void HandBack(std::string_view bytes, const std::vector<std::string>& spine,
                       ReaderOutput& out) {
    std::unordered_map<std::string, size_t> position;
    for (size_t i = 0; i < spine.size(); ++i) position.emplace(spine[i], i);
    std::map<size_t, std::pair<std::string, std::string>> waiting;
    size_t held = 0;  // bytes in waiting
    size_t next = 0;
    ZipReader zip(bytes);
    std::string name;
    int64_t size = 0;
    while (!out.Stopped() && zip.Next(&name, &size)) {
      size_t index = 0;
      if (spine.empty()) {
        if (!IsHtmlName(name)) continue;
      } else {
        const auto found = position.find(name);
        if (found == position.end()) continue;
        index = found->second;
      }
      std::string data;
      if (zip.ReadAll(out.Room(), &data) != ZipReader::Data::Complete) continue;
      // One whose turn has passed (what waited was handed back early) goes at once.
      if (!spine.empty() && index > next) {
        if (held + data.size() <= std::min(kHeldBytes, out.Room())) {
          held += data.size();
          waiting.emplace(index, std::make_pair(name, std::move(data)));
          continue;
        }
        // No room to wait in: what waits goes now, in spine order, and this document after it.
        for (auto& [at, document] : waiting) {
          if (out.Stopped() || !out.File(document.first, document.second)) return;
        }
        waiting.clear();
        held = 0;
      }
      if (!out.File(name, data)) return;
      if (spine.empty()) continue;
      next = std::max(next, index + 1);
      for (auto w = waiting.find(next); w != waiting.end(); w = waiting.find(next)) {
        if (!out.File(w->second.first, w->second.second)) return;
        held -= w->second.second.size();
        waiting.erase(w);
        ++next;
      }
    }
    // Documents after a gap in the spine (a missing member) come in spine order.
    for (auto& [index, document] : waiting) {
      if (out.Stopped() || !out.File(document.first, document.second)) return;
    }
  }
};

}  // namespace

std::unique_ptr<Reader> MakeEpubReader() {
  return std::make_unique<EpubReader>();
}

}  // namespace tessarine
