#include "read/XmlText.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "engine/Text.h"

namespace tessarine {
namespace {

// Lines are handed over in batches of about this size: fewer calls into the output, and a stop
// request is seen between batches.
constexpr size_t kBatchBytes = 16 * 1024;
// A paragraph that grows beyond this size (a damaged or hostile part, a log pasted into one
// paragraph) is handed over in pieces, each cut at its last white space: no address holds one,
// so none is cut in two.
constexpr size_t kParagraphBytes = 1024 * 1024;
// A run without white space is cut where it stands once it reaches this size: it holds no
// address of any length that the extraction would take.
constexpr size_t kLongestRun = 8 * kParagraphBytes;

// The name after its last ':', in one pass over it: called for every element's start and end.
std::string_view LocalName(const char* name) {
  const char* local = name;
  const char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == ':') local = end + 1;
  }
  return std::string_view(local, static_cast<size_t>(end - local));
}

}  // namespace

struct XmlText::Parser {
  explicit Parser(XmlText* owner) : parser(XML_ParserCreate(nullptr)) {
    if (parser == nullptr) return;
    XML_SetUserData(parser, owner);
    XML_SetElementHandler(
        parser,
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
          static_cast<XmlText*>(self)->StartElement(name, attributes);
        },
        [](void* self, const XML_Char* name) { static_cast<XmlText*>(self)->EndElement(name); });
    XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* data, int length) {
      static_cast<XmlText*>(self)->CharacterData(
          std::string_view(data, static_cast<size_t>(length)));
    });
    // No document part has a reason to declare entities: refusing them leaves nothing to
    // expand, and without an external-entity handler expat loads nothing from outside.
    XML_SetEntityDeclHandler(
        parser, [](void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                   const XML_Char*, const XML_Char*, const XML_Char*) {
          auto* owner = static_cast<XmlText*>(self);
          owner->failed_ = true;
          XML_StopParser(owner->parser_->parser, XML_FALSE);
        });
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Parser() {
    if (parser != nullptr) XML_ParserFree(parser);
  }
  XML_Parser parser;
};

XmlText::XmlText(const XmlTextRules& rules, ReaderOutput& out)
    : rules_(rules), out_(out), parser_(std::make_unique<Parser>(this)), cutAt_(kParagraphBytes) {
  failed_ = parser_->parser == nullptr;
  // What each name of the rules means, gathered once: an element is then looked up once,
  // not in every list.
  auto add = [this](std::string_view name, uint8_t role) {
    for (NamedRole& named : roles_) {
      if (named.name == name) {
        named.roles |= role;
        return;
      }
    }
    roles_.push_back({name, role});
  };
  for (std::string_view name : rules_.blocks) add(name, kBlock);
  for (std::string_view name : rules_.breaks) add(name, kBreak);
  for (std::string_view name : rules_.hyphens) add(name, kHyphen);
  for (std::string_view name : rules_.holders) add(name, kHolder);
  for (std::string_view name : rules_.skipped) add(name, kSkipped);
  for (const XmlTextRules::Link& link : rules_.links) add(link.element, kLink);
  for (const XmlTextRules::HolderIf& holder : rules_.holdersIf) {
    add(holder.element, kHolderIf);
    add(holder.block, kHolderIfBlock);
  }
}

uint8_t XmlText::RolesOf(std::string_view local) const {
  for (const NamedRole& named : roles_) {
    // Most names differ in length or in their first letter: no call to compare the rest.
    if (named.name.size() == local.size() && !local.empty() && named.name[0] == local[0] &&
        named.name == local) {
      return named.roles;
    }
  }
  return 0;
}

XmlText::~XmlText() = default;

bool XmlText::Feed(std::string_view piece) {
  if (failed_ || stopped_) return false;
  // expat takes an int length: feed a huge piece in slices.
  while (!piece.empty()) {
    const size_t n = std::min<size_t>(piece.size(), 1 << 30);
    if (XML_Parse(parser_->parser, piece.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
      failed_ = true;
      return false;
    }
    if (failed_ || stopped_) return false;
    piece.remove_prefix(n);
  }
  return true;
}

void XmlText::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!failed_ && !stopped_) XML_Parse(parser_->parser, "", 0, XML_TRUE);
  if (stopped_) return;
  EndParagraph();
  if (!pending_.empty()) {
    out_.Text(pending_);
    pending_.clear();
  }
  stopped_ = out_.Stopped();
}

bool XmlText::Read(const XmlTextRules& rules, std::string_view xml, ReaderOutput& out) {
  XmlText text(rules, out);
  text.Feed(xml);
  text.Finish();
  return !text.Stopped();
}

void XmlText::StartElement(const char* name, const char** attributes) {
  if (skipDepth_ > 0) {
    ++skipDepth_;
    return;
  }
  const std::string_view local = LocalName(name);
  const uint8_t roles = RolesOf(local);
  if (roles & kSkipped) {
    ++skipDepth_;
    return;
  }
  if (roles & kHolder) ++holderDepth_;
  if (roles & kHolderIfBlock) {
    holderIfOpen_ = nullptr;
    holderIfDepth_ = 0;
    for (const XmlTextRules::HolderIf& holder : rules_.holdersIf) {
      if (holder.block != local) continue;
      for (const char** a = attributes; a[0] != nullptr; a += 2) {
        if (LocalName(a[0]) == holder.attribute && holder.equals == a[1]) holderIfOpen_ = &holder;
      }
    }
  }
  if ((roles & kHolderIf) && holderIfOpen_ != nullptr && holderIfOpen_->element == local) {
    ++holderIfDepth_;
    ++holderDepth_;
  }
  if (roles & kBreak) paragraph_.push_back(' ');
  if (roles & kHyphen) paragraph_.push_back('-');
  if (!(roles & kLink)) return;
  for (const XmlTextRules::Link& link : rules_.links) {
    if (link.element != local) continue;
    const char* target = nullptr;
    bool condition = link.onlyIf.empty();
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
      const std::string_view attribute = LocalName(a[0]);
      if (attribute == link.attribute) target = a[1];
      if (!link.onlyIf.empty() && attribute == link.onlyIf) condition = link.equals == a[1];
    }
    if (target != nullptr && condition && target[0] != '\0') {
      pending_ += PercentDecode(target);
      pending_.push_back('\n');
    }
  }
}

void XmlText::EndElement(const char* name) {
  if (skipDepth_ > 0) {
    --skipDepth_;
    return;
  }
  const std::string_view local = LocalName(name);
  const uint8_t roles = RolesOf(local);
  if ((roles & kHolder) && holderDepth_ > 0) --holderDepth_;
  if ((roles & kHolderIf) && holderIfDepth_ > 0 && holderIfOpen_->element == local) {
    --holderIfDepth_;
    --holderDepth_;
  }
  if (roles & kHolderIfBlock) {
    holderIfOpen_ = nullptr;
    holderIfDepth_ = 0;
  }
  if (rules_.everyElementIsBlock || (roles & kBlock)) EndParagraph();
}

void XmlText::CharacterData(std::string_view data) {
  if (skipDepth_ > 0) return;
  if (!rules_.holders.empty() && holderDepth_ == 0) return;
  paragraph_.append(data);
  if (paragraph_.size() >= cutAt_) CutParagraph();
}

void XmlText::CutParagraph() {
  const size_t space = paragraph_.find_last_of(" \t\r\n");
  if (space == std::string::npos || space == 0) {
    if (paragraph_.size() >= kLongestRun) {
      EndParagraph();
    } else {
      // Looked at again once it has grown by as much, not at every piece of character data.
      cutAt_ = paragraph_.size() + kParagraphBytes;
    }
    return;
  }
  // Like a whole paragraph, a piece of nothing but white space adds nothing.
  const size_t text = paragraph_.find_first_not_of(" \t\r\n");
  if (text < space) {
    pending_.append(paragraph_, 0, space);
    pending_.push_back('\n');
  }
  paragraph_.erase(0, space + 1);
  cutAt_ = kParagraphBytes;
  if (pending_.size() >= kBatchBytes) Flush();
}

void XmlText::EndParagraph() {
  // A paragraph of nothing but white space adds nothing but a line.
  if (paragraph_.find_first_not_of(" \t\r\n") != std::string::npos) {
    pending_ += paragraph_;
    pending_.push_back('\n');
  }
  paragraph_.clear();
  cutAt_ = kParagraphBytes;
  if (pending_.size() >= kBatchBytes) Flush();
}

void XmlText::Flush() {
  out_.Text(pending_);
  pending_.clear();
  if (out_.Stopped()) {
    stopped_ = true;
    XML_StopParser(parser_->parser, XML_FALSE);
  }
}

bool VisitXmlElements(std::string_view xml,
                      const std::function<void(std::string_view, const char**)>& visit) {
  struct Context {
    XML_Parser parser;
    const std::function<void(std::string_view, const char**)>& visit;
    bool refused = false;
  };
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  Context context{parser, visit};
  XML_SetUserData(parser, &context);
  XML_SetStartElementHandler(parser, [](void* self, const XML_Char* name, const XML_Char** a) {
    static_cast<Context*>(self)->visit(LocalName(name), a);
  });
  XML_SetEntityDeclHandler(
      parser, [](void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                 const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* context = static_cast<Context*>(self);
        context->refused = true;
        XML_StopParser(context->parser, XML_FALSE);
      });
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  bool ok = true;
  while (ok && !xml.empty()) {
    const size_t n = std::min<size_t>(xml.size(), 1 << 30);
    ok = XML_Parse(parser, xml.data(), static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
    xml.remove_prefix(n);
  }
  ok = ok && XML_Parse(parser, "", 0, XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok && !context.refused;
}

}  // namespace tessarine
