// The text of an XML part of a document (a DOCX body, an XLSX shared-string table, an ODF
// content.xml, an OPF package file), parsed as it is inflated, with expat: the character data
// of one paragraph or cell is joined into one text, paragraphs are separated by line breaks,
// and link targets (attributes) come out as lines of their own, percent escapes decoded.
// Documents are data: no DTD, external entity or URL is ever loaded, and a part that declares
// an entity of its own is read no further (no expansion to bound). Damaged XML gives the text
// before the damage. Used by the readers of read/ on the calling thread; one object per part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/Reader.h"

namespace tessarine {

// Which elements mean what, by local name (the prefix before ':' is ignored, so "w:p", "a:p"
// and "text:p" are all "p").
struct XmlTextRules {
  // Elements whose end closes a paragraph, cell or item.
  std::vector<std::string_view> blocks;
  // Elements that stand for a space inside a paragraph (tabs, line breaks, spacers).
  std::vector<std::string_view> breaks;
  // Elements that stand for a hyphen inside a word (a non-breaking hyphen).
  std::vector<std::string_view> hyphens = {};
  // Elements whose character data is text; empty: all character data is text.
  std::vector<std::string_view> holders;
  // Elements whose content, text and links, is left out (phonetic guides, ...).
  std::vector<std::string_view> skipped;
  struct Link {
    std::string_view element;    // local name of the element
    std::string_view attribute;  // local name of the attribute that holds the target
    std::string_view onlyIf;     // when not empty: another attribute that must be present...
    std::string_view equals;     // ...with this value
  };
  std::vector<Link> links;
  // An element whose character data is text only when the block around it has an attribute
  // of a given value: a spreadsheet cell's cached value, text when the cell says it is a string
  // (a formula's result) and a number or an index otherwise.
  struct HolderIf {
    std::string_view element;    // local name of the element that holds the text
    std::string_view block;      // local name of the block around it (one of blocks)
    std::string_view attribute;  // local name of the block's attribute...
    std::string_view equals;     // ...and the value that makes the element a holder
  };
  std::vector<HolderIf> holdersIf;
  // Every element's end closes a paragraph (metadata: one value per element).
  bool everyElementIsBlock = false;
};

class XmlText {
 public:
  XmlText(const XmlTextRules& rules, ReaderOutput& out);
  ~XmlText();
  XmlText(const XmlText&) = delete;
  XmlText& operator=(const XmlText&) = delete;

  // Parses the next piece of the part. False when parsing has ended: the part is damaged or
  // declares entities, or out asked to stop (then Stopped() is true).
  bool Feed(std::string_view piece);
  // Hands over what is still gathered; call once, after the last piece (or after a failure).
  void Finish();
  bool Stopped() const { return stopped_; }

  // Parses a whole part in one go: Feed then Finish. False when out asked to stop.
  static bool Read(const XmlTextRules& rules, std::string_view xml, ReaderOutput& out);

 private:
  struct Parser;
  friend struct Parser;
  // What an element's local name means under the rules: a set of these bits.
  enum Role : uint8_t {
    kBlock = 1,
    kBreak = 2,
    kHolder = 4,
    kSkipped = 8,
    kLink = 16,
    kHolderIf = 32,       // the element of a HolderIf
    kHolderIfBlock = 64,  // the block of a HolderIf
    kHyphen = 128,
  };
  struct NamedRole {
    std::string_view name;
    uint8_t roles;
  };
  uint8_t RolesOf(std::string_view local) const;
  void StartElement(const char* name, const char** attributes);
  void EndElement(const char* name);
  void CharacterData(std::string_view data);
  void EndParagraph();
  void CutParagraph();
  void Flush();

  const XmlTextRules& rules_;
  std::vector<NamedRole> roles_;  // every name the rules give, each once
  ReaderOutput& out_;
  std::unique_ptr<Parser> parser_;
  std::string paragraph_;  // text of the paragraph being read
  std::string pending_;    // finished lines not yet handed over
  size_t cutAt_;           // the paragraph's size at which a piece of it is handed over
  int holderDepth_ = 0;    // open holder elements
  int skipDepth_ = 0;      // open skipped elements
  // The HolderIf whose block is open with the attribute that makes its element a holder.
  const XmlTextRules::HolderIf* holderIfOpen_ = nullptr;
  int holderIfDepth_ = 0;  // open elements of holderIfOpen_
  bool failed_ = false;
  bool stopped_ = false;
  bool finished_ = false;
};

// Calls visit with the local name and the attributes (name, value, ..., nullptr; names as
// written) of each element of a small structural part (an EPUB container or package file),
// under the same rules as XmlText. False when the part is damaged or declares entities.
bool VisitXmlElements(std::string_view xml,
                      const std::function<void(std::string_view, const char**)>& visit);

}  // namespace tessarine
