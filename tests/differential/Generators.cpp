/*
 * Builds the random inputs of the differential tests: texts full of addresses and near misses,
 * ending lists, exclusion lines, wildcard masks with texts to match, and raw file bytes. Small
 * helpers and weighted tables make fragments, and the public generators string these together, up
 * to a whole extraction case. The random choices come from the Rng passed in by reference, and
 * each draw moves it on, so adding, dropping or reordering a draw changes everything generated
 * after it from the same Rng. ForCase gives each case its own Rng, which keeps such shifts inside
 * one case. Utf16Bytes and Escape draw nothing: one encodes text for the file generator, the other
 * renders a string as readable source-like text.
 */
#include "tests/differential/Generators.h"

#include <cstdio>

#include "tests/differential/ReferenceEngine.h"

namespace tessarine::differential {

namespace {

// A count of zero gives an empty string. Callers that work out the count from a byte budget divide
// by the unit's size, so their units must not be empty.
std::string Repeat(std::string_view unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// Flips only ASCII letters, by the distance of 32 between the two cases, so multi-byte UTF-8
// sequences and the length stay as they were. One draw is made for each byte, letter or not, so
// the number of draws depends on the length alone.
std::string RandomCase(Rng& rng, std::string_view s, unsigned percent = 30) {
  std::string out(s);
  for (char& c : out) {
    if (rng.Percent(percent)) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 32);
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 32);
    }
  }
  return out;
}

// About one letter in five is a capital. A count of zero gives an empty string.
std::string Letters(Rng& rng, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const char base = rng.Percent(20) ? 'A' : 'a';
    out += static_cast<char>(base + rng.Below(26));
  }
  return out;
}

// Addresses that pass with the common endings, and near misses of them.
const std::vector<std::string> kAddresses = {
    "john.doe@example.com",
    "a@b.co",
    "x_y@mail.co.uk",
    "first-last@sub.domain.org",
    "info@test.net",
    "user+tag@ex.com",
    "q@w.de",
    "me@localhost",
    "a@b.c",
    "A.B@C.INFO",
    "1@2.3.com",
    "-x-@-y-.com",
    "a@b-.com",
    "a@1.2.3.4",
    "a.b.c@d.e.f.museum",
    "o'hara@irish.ie",
    "abcdefghijklmnopqrstuvwxyz_0123456789-@example.org",
    "k@k.kk",
    "s@s.ss",
    "x@y.xn--p1ai",
    "a@b.com.",
};

// Other scripts, the line breaks that the any-newline convention knows, and characters that
// fold to ASCII letters under caseless matching.
const std::vector<std::string> kNonAscii = {
    "\xC5\xBF",     "\xE2\x84\xAA",     "\xC3\xA9",     "\xC3\x9F",     "\xD0\x96",
    "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC4\xB1",     "\xC4\xB0",     "\xE2\x84\xAB",
    "\xEF\xAC\x80", "\xC2\x85",         "\xE2\x80\xA8", "\xE2\x80\xA9", "\xD9\xA3",
    "\xEF\xBC\xA1", "\xC2\xA0",         "\xE2\x80\x8B", "\xCE\xA3",     "\xD7\x90",
};

// Stray continuation bytes, sequences cut short, an encoded surrogate, an overlong form and a
// value above U+10FFFF. Fragments are joined without a separator, so a cut sequence can be
// completed by its neighbour: "\xC5" followed by "\xBF" is a well-formed U+017F.
const std::vector<std::string> kInvalidBytes = {
    "\xFF",         "\xC5",     "\xE2\x84",         "\x80",         "\xBF", "\xAA",
    "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xF0\x9F\x98", "\xE2", "\xFE",
};

const std::vector<std::string> kPunctuation = {
    "<", ">", "\"", ",", ";", ":", "(", ")", "[", "]", "!", "#", "+", "/", "=", "'", "\\", "%",
};

// Each ending brings its own dot, so the fragments "ab", "@", "cd" and ".com" in a row make a
// complete address.
const std::vector<std::string> kEndings = {
    ".com", ".COM", ".co.uk", ".c", ".de", ".x1", ".net", ".Org", ".info", ".uk", ".k", ".s",
};

// One piece of a hostile text, chosen by weight.
std::string Fragment(Rng& rng) {
  // Weights are relative to their sum, not percentages: they add up to 120 now, so letters at 30
  // come up a quarter of the time. Raising one weight makes all the other kinds rarer.
  struct Weighted {
    unsigned weight;
    int kind;
  };
  static const Weighted kKinds[] = {
      {30, 0},   // letters
      {8, 1},    // digits
      {3, 2},    // "_"
      {4, 3},    // "-"
      {10, 4},   // "."
      {10, 5},   // "@"
      {6, 6},    // space
      {2, 7},    // CR
      {3, 8},    // LF
      {3, 9},    // CR LF
      {1, 10},   // NUL
      {6, 11},   // another script, a Unicode line break, a folding character
      {3, 12},   // ill-formed bytes
      {10, 13},  // a known address in random case
      {3, 14},   // punctuation
      {6, 15},   // an ending
      {1, 16},   // a long run
      {1, 17},   // tab, VT, FF
      {10, 18},  // a known address with one small change
  };
  unsigned total = 0;
  for (const auto& k : kKinds) total += k.weight;
  // The roll walks down the table, losing each weight it passes. A roll of 35 is not below 30,
  // becomes 5, which is below 8, and picks digits. Since the roll is below the total, some entry
  // matches before the table ends.
  unsigned roll = static_cast<unsigned>(rng.Below(total));
  int kind = 0;
  for (const auto& k : kKinds) {
    if (roll < k.weight) {
      kind = k.kind;
      break;
    }
    roll -= k.weight;
  }
  switch (kind) {
    case 0:
      return Letters(rng, 1 + rng.Below(8));
    case 1:
      return std::to_string(rng.Below(1000));
    case 2:
      return "_";
    case 3:
      return "-";
    case 4:
      return rng.Percent(15) ? ".." : ".";
    case 5:
      return rng.Percent(10) ? "@@" : "@";
    case 6:
      return " ";
    case 7:
      return "\r";
    case 8:
      return "\n";
    case 9:
      return "\r\n";
    case 10:
      // Built from a count and a character, because a "\0" literal would convert to an empty
      // string.
      return std::string(1, '\0');
    case 11:
      return rng.Pick(kNonAscii);
    case 12:
      return rng.Pick(kInvalidBytes);
    case 13: {
      // Set apart most of the time, so that it stays a candidate of its own.
      static const std::vector<std::string> kApart = {" ", "\r\n", ", ", "<", ">", "\n", ""};
      // Held by reference so that the second copy below repeats this very address; another Pick
      // could give a different one. An empty separator on either side lets neighbouring fragments
      // grow onto the address.
      const std::string& address = rng.Pick(kAddresses);
      std::string out = rng.Pick(kApart) + RandomCase(rng, address, 10) + rng.Pick(kApart);
      // Now and then again in other letter case, for the sink's duplicate test.
      if (rng.Percent(30)) out += " " + RandomCase(rng, address, 50) + " ";
      return out;
    }
    case 14:
      return rng.Pick(kPunctuation);
    case 15:
      return rng.Pick(kEndings);
    case 16: {
      static const std::vector<std::string> kUnits = {"a", ".",  "-",   "_",        "a.", "b-",
                                                      "@", "a@", "x.y", "\xC5\xBF", "1"};
      // Short enough for the reference, whose search is quadratic in a run that ends at a lone
      // "@"; candidates far longer than these come from RandomLongCandidate.
      const std::string& unit = rng.Pick(kUnits);
      // The budget is 200 to 1599 bytes and the division rounds down, so the result stays under
      // 1600 whatever the unit: "x.y" with a budget of 200 gives 66 repeats, 198 bytes.
      return Repeat(unit, (200 + rng.Below(1400)) / unit.size());
    }
    case 17:
      return std::string(1, "\t\x0b\x0c"[rng.Below(3)]);
    default: {
      // Near misses decide most of what the scanner and the syntax check get wrong: one
      // character put in, taken out or doubled, anywhere in a good address.
      static const std::vector<std::string> kInserts = {
          ".", "..", "-", "_", "@", "1", "x", "K", " ", "\xC5\xBF", "\xE2\x84\xAA"};
      std::string address = RandomCase(rng, rng.Pick(kAddresses), 10);
      // The position may equal the size. Inserting there appends, while the other two changes need
      // an existing character and then leave the address as it is. Byte positions are enough
      // because the addresses are pure ASCII.
      const size_t at = rng.Below(address.size() + 1);
      switch (rng.Below(3)) {
        case 0:
          address.insert(at, rng.Pick(kInserts));
          break;
        case 1:
          if (at < address.size()) address.erase(at, 1);
          break;
        default:
          if (at < address.size()) address.insert(at, 1, address[at]);
          break;
      }
      // The spaces keep neighbouring fragments from hiding the change by joining the address.
      return " " + address + " ";
    }
  }
}

// Plain endings in several letter cases, entries that are blank or padded with white space,
// regular expressions, and patterns such as "(" that do not compile. Some are only a tail of a
// real ending, such as "om" and "m", or carry the dot themselves, such as ".com".
const std::vector<std::string> kTldEntries = {
    "com",
    "net",
    "org",
    "de",
    "uk",
    "co",
    "info",
    "COM",
    "Net",
    "(?i)com",
    "(?i)ORG",
    "(?i)de",
    " com",
    "de ",
    "\tnet\t",
    "",
    "  ",
    "c.m",
    "co\\.uk",
    "co.uk",
    "(com|net)",
    "(?i)(com|org)",
    "(",
    "[",
    ")",
    "com|",
    "[a-z]+",
    "[A-Z]{2}",
    "(?i)[a-z]{2}",
    "c+",
    "x",
    ".com",
    "om",
    "m",
    "\\w+",
    "in.o",
    "(?i)INFO",
    "(?i)k",
    "(?i)s",
    "e$",
    "co\\.uk|de",
    "^",
    "$",
    ".*",
    "(?=com)com",
    "\\Qcom",
    "xn--p1ai",
    "-",
    "co-uk",
    "kk",
    "ss",
    "(?i)KK",
    "museum",
    "ie",
    "\\.uk",
    "[[:alpha:]]+",
    "(?i)",
    "c\\w+",
    "k{2}",
    "(?i)S{2}",
};

// The groups overlap on purpose of form: "a*" stands in both, since as a mask it wants a leading
// "a" while as a regular expression it also matches nothing at all. "[A-z]*" is a range that takes
// in the punctuation between "Z" and "a" in ASCII.
const std::vector<std::string> kExcludeEntries = {
    // masks
    "*@example.com",
    "*test*",
    "a*",
    "?@*",
    "*.co?",
    "[a-c]*",
    "[!x]*",
    "*[0-9]*",
    "[A-z]*",
    "*?",
    "*??x",
    "*[a-]]*",
    "*@*.?e",
    "J*",
    "*DOE*",
    "*.uk",
    "[z-a]*",
    "[a-c-e]*",
    "*[_]*",
    "[!-a]*",
    "**x**",
    "*[!a-y]",
    "*@[a-m]*",
    "*.[!c]*",
    "*a*b*c*",
    "?*?*?*@*",
    "[[]*",
    "*[!]x]*",
    // not valid masks
    "[abc",
    "[]",
    "[!]",
    "[-a]",
    "[a-]*",
    "*[x",
    "[!",
    // regular expressions, valid and not
    "test",
    "^a",
    "com$",
    "[0-9]{3}",
    "(a|b)c",
    "(",
    "[",
    "+x",
    "^",
    "a*",
    " test",
    "TEST",
    "Test",
    "example",
    "EXAMPLE",
    "\\.co\\.",
    "(?i)doe",
    "x{2,}",
    "@",
    ".",
    "^.{1,5}@",
    "(a+)+$",
    "\\d",
    "[[:alpha:]]+@",
    "(?<=@)b",
    "",
    "",
    "\\",
    "info",
    "(?i)INFO",
    "de$",
};

// The cases are the weights: out of twelve rolls, three give short literals, two give a star and
// one gives a bracketed set. Pieces can be ill-formed, so callers must not expect a valid mask.
std::string RandomMaskPiece(Rng& rng) {
  switch (rng.Below(12)) {
    case 0:
    case 1:
    case 2:
      return Letters(rng, 1 + rng.Below(3));
    case 3:
      return "?";
    case 4:
    case 5:
      return "*";
    case 6: {
      // With no members this yields "[]" or "[!]". One set in ten stays open, so pieces appended
      // later fall inside it, and a later "]" may close it at an unexpected place.
      std::string set = "[";
      if (rng.Percent(30)) set += "!";
      const size_t members = rng.Below(4);
      // Members include a reversed range, a "-" at any position, "]" inside the set and a range
      // that ends in a non-ASCII character, so sets range from plain to contradictory.
      for (size_t i = 0; i < members; ++i) {
        static const std::vector<std::string> kMembers = {
            "a",   "Z",   "0",   "_",   "-",   "]", "!",        "[",          ".", "@",
            "a-z", "A-m", "z-a", "0-9", "a-]", "-", "\xC3\xA9", "x-\xC3\xA9", "k", "s"};
        set += rng.Pick(kMembers);
      }
      if (rng.Percent(90)) set += "]";
      return set;
    }
    case 7:
      return std::string(1, "@.-_!]"[rng.Below(6)]);
    case 8:
      return rng.Pick(kNonAscii);
    case 9:
      return "*?";
    case 10:
      return std::to_string(rng.Below(10));
    default: {
      // Many elements after stars: near the limit of thirty.
      if (!rng.Percent(20)) return "*" + Letters(rng, 1);
      std::string out;
      // Gives 28 to 32 star-and-letter pairs, so that masks fall below, at and above thirty. The
      // optional last star adds a star with no element behind it.
      const size_t n = 28 + rng.Below(5);
      for (size_t i = 0; i < n; ++i) out += "*" + Letters(rng, 1);
      if (rng.Percent(50)) out += "*";
      return out;
    }
  }
}

}  // namespace

// Derives a generator from the three numbers alone, so one case can be run again without
// generating those before it. The seed and stream are mixed first; the index is then folded in
// through an odd multiplier, which maps different indexes to different values modulo 2^64.
// Changing any of this changes the content of every numbered case.
Rng Rng::ForCase(uint64_t seed, uint64_t stream, uint64_t index) {
  Rng mix(seed ^ (stream * 0x9E3779B97F4A7C15ULL));
  Rng rng(mix.Next() ^ (index * 0xD1B54A32D192ED03ULL));
  rng.Next();
  return rng;
}

// One step of SplitMix64. The state moves by an odd constant and wraps modulo 2^64, so it passes
// through every 64-bit value before repeating. The shifts and multiplications scramble only the
// returned copy, never the state.
uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Usually 0 to 39 fragments, and one time in twenty 0 to 199. An empty text is possible, and
// fragments are joined directly so that they can form addresses across their borders.
std::string RandomText(Rng& rng) {
  const size_t fragments = rng.Percent(5) ? rng.Below(200) : rng.Below(40);
  std::string text;
  for (size_t i = 0; i < fragments; ++i) text += Fragment(rng);
  return text;
}

// One list in ten is empty; the others hold one to seven entries, repeats allowed. The extra share
// of common endings keeps enough lists matching ordinary addresses, as the large table is mostly
// odd entries.
std::vector<std::string> RandomTldList(Rng& rng) {
  std::vector<std::string> list;
  if (rng.Percent(10)) return list;
  static const std::vector<std::string> kCommon = {"com", "net", "org", "de", "uk", "co", "info"};
  const size_t n = 1 + rng.Below(7);
  for (size_t i = 0; i < n; ++i) {
    list.push_back(rng.Percent(40) ? rng.Pick(kCommon) : rng.Pick(kTldEntries));
  }
  return list;
}

// Zero to seven lines: on average one in six is a random mask, one in six repeats an earlier line,
// and the rest come from the fixed table.
std::vector<std::string> RandomExcludeLines(Rng& rng) {
  std::vector<std::string> lines;
  const size_t n = rng.Below(8);
  for (size_t i = 0; i < n; ++i) {
    switch (rng.Below(6)) {
      case 0: {
        std::string mask;
        const size_t pieces = 1 + rng.Below(5);
        for (size_t k = 0; k < pieces; ++k) mask += RandomMaskPiece(rng);
        lines.push_back(mask);
        break;
      }
      // With nothing to repeat yet, an empty line goes in. RandomCase may flip no letter, so exact
      // duplicates occur too.
      case 1:
        // A repeat of an earlier line in other letter case.
        lines.push_back(lines.empty() ? "" : RandomCase(rng, rng.Pick(lines)));
        break;
      default:
        lines.push_back(rng.Pick(kExcludeEntries));
        break;
    }
  }
  return lines;
}

// Makes one very long address-like string that stresses a single dimension: the number of labels,
// the length of the last label, or the length of the local part.
std::string RandomLongCandidate(Rng& rng) {
  // Units that keep a run one candidate: no "." at the start of a domain unit, so that no two
  // dots meet; a few make the candidate invalid, with "_" in a label or "-" at a label's end.
  static const std::vector<std::string> kLabelUnits = {"b.", "b.",   "x1.", "a-b.", "B.",
                                                       "9.", "com.", "c_.", "b-.",  "ab."};
  static const std::vector<std::string> kLocalUnits = {"a.", "ab", "x-", "q_", "A.", "1", "b.c"};
  static const std::vector<std::string> kLastUnits = {"c", "ab", "com", "xyz"};
  static const std::vector<std::string> kEndingsOfLong = {".com", ".de",  ".co.uk", ".net",
                                                          ".org", ".COM", ".x1"};
  // Repeats a single unit up to the byte budget, rounding down, so the result falls short by less
  // than one unit. The units must not be empty.
  const auto run = [&](const std::vector<std::string>& units, size_t bytes) {
    const std::string& unit = rng.Pick(units);
    return Repeat(unit, bytes / unit.size());
  };
  switch (rng.Below(3)) {
    // Between 3000 and 11999 repeats. The units end in a dot and the endings start with one, so
    // the letters between them are needed: "b." directly before ".com" would give two dots in a
    // row.
    case 0:
      // Thousands of labels.
      return Letters(rng, 1 + rng.Below(4)) + "@" +
             Repeat(rng.Pick(kLabelUnits), 3000 + rng.Below(9000)) +
             Letters(rng, 1 + rng.Below(3)) + rng.Pick(kEndingsOfLong);
    case 1: {
      // A last label of up to 800 kB, in small letters or now and then with a capital.
      std::string last = run(kLastUnits, 200'000 + rng.Below(600'000));
      // Overwrites a byte instead of inserting one, so the length stays the same. The label has
      // close to 200,000 bytes or more, so there is always a position to pick.
      if (rng.Percent(30)) last[rng.Below(last.size())] = 'Q';
      return Letters(rng, 1 + rng.Below(4)) + "@" + Letters(rng, 1 + rng.Below(4)) + "." + last;
    }
    // The single letter before "@" keeps the local part from ending in the "." or "-" that some
    // units end with.
    default:
      // A local part of up to 260 kB, often with thousands of dots.
      return run(kLocalUnits, 10'000 + rng.Below(250'000)) + Letters(rng, 1) + "@" +
             Letters(rng, 1 + rng.Below(4)) + rng.Pick(kEndingsOfLong);
  }
}

// The fields are drawn in a fixed order from one Rng, so a new field is best drawn last to leave
// the others unchanged. Exclusion lines are generated even when exclusion is switched off, which
// lets a test see whether they are ignored.
ExtractionCase RandomExtractionCase(Rng& rng) {
  ExtractionCase c;
  c.text = RandomText(rng);
  c.generic = RandomTldList(rng);
  c.country = RandomTldList(rng);
  c.excludeLines = RandomExcludeLines(rng);
  c.excludeEnabled = rng.Percent(70);
  return c;
}

// Zero to six pieces, so the empty mask occurs here, unlike the masks made for exclusion lines,
// which have at least one piece.
std::string RandomMask(Rng& rng) {
  std::string mask;
  const size_t pieces = rng.Below(7);
  for (size_t k = 0; k < pieces; ++k) mask += RandomMaskPiece(rng);
  return mask;
}

std::string RandomMaskText(Rng& rng, std::string_view mask) {
  // Chosen around the edges of letter ranges: "@" and "[" enclose the capitals, "`" and "{" the
  // small letters, and "^" and "_" lie between the two. The long s and the Kelvin sign stand
  // beside "s" and "k", with which they fold.
  static const std::vector<std::string> kAlphabet = {"a",
                                                     "A",
                                                     "b",
                                                     "z",
                                                     "Z",
                                                     "0",
                                                     "_",
                                                     "-",
                                                     ".",
                                                     "@",
                                                     "]",
                                                     "[",
                                                     "!",
                                                     "\xC3\xA9",
                                                     "\xC3\x89",
                                                     "\xC5\xBF",
                                                     "\xE2\x84\xAA",
                                                     "k",
                                                     "K",
                                                     "s",
                                                     "S",
                                                     "m",
                                                     "M",
                                                     "^",
                                                     "`",
                                                     "{"};
  std::string text;
  // Purely random text would seldom match a mask, so half the texts are built from the mask
  // itself. The result is only likely to match, since case flips and set choices can spoil it.
  if (rng.Percent(50)) {
    // An instance of the mask: literals kept (case flipped at times), wildcards filled in.
    for (size_t i = 0; i < mask.size(); ++i) {
      const char c = mask[i];
      if (c == '*') {
        const size_t n = rng.Below(4);
        for (size_t k = 0; k < n; ++k) text += rng.Pick(kAlphabet);
      } else if (c == '?') {
        text += rng.Pick(kAlphabet);
      } else if (c == '[') {
        // The search starts two past the bracket, so a "]" directly after "[" counts as a member:
        // "[]a]" has the body "]a". If no closing bracket follows, the text ends here.
        const size_t close = mask.find(']', i + 2);
        if (close == std::string_view::npos) break;
        const std::string_view body = mask.substr(i + 1, close - i - 1);
        // A byte of the set's text when it is ASCII; a character of the alphabet otherwise.
        const char member = body.empty() ? '\x80' : body[rng.Below(body.size())];
        // The draw is over the raw text of the set, so "[!a-c]" can yield "!", "a", "-" or "c",
        // both members and non-members. A single byte from a multi-byte character is not used, as
        // it would make the text ill-formed.
        text += rng.Percent(50) && static_cast<unsigned char>(member) < 0x80
                    ? std::string(1, member)
                    : rng.Pick(kAlphabet);
        i = close;
      } else {
        // Works byte by byte. The bytes of a non-ASCII literal pass through unchanged and in
        // order, so the character comes out whole.
        text += RandomCase(rng, std::string(1, c));
      }
    }
    // One character too many, a near miss for masks that do not end in a star.
    if (rng.Percent(20)) text += rng.Pick(kAlphabet);
  } else {
    const size_t n = rng.Below(10);
    for (size_t k = 0; k < n; ++k) text += rng.Pick(kAlphabet);
  }
  return text;
}

std::string RandomAddressLike(Rng& rng) {
  // Covers quoted strings with and without escapes, address literals, display-name openings,
  // control characters, line breaks and ill-formed bytes. The NUL entry has to be built by count
  // to survive the conversion to a string.
  static const std::vector<std::string> kPieces = {"john",
                                                   "Doe",
                                                   " ",
                                                   "<",
                                                   ">",
                                                   "\"",
                                                   "\"a b\"",
                                                   "\"a\\\"b\"",
                                                   "\\",
                                                   "@",
                                                   ".",
                                                   "..",
                                                   "-",
                                                   "_",
                                                   "!#$%&'*+/=?^`{|}~",
                                                   "[",
                                                   "]",
                                                   "[1.2.3.4]",
                                                   "[300.1.1.1]",
                                                   "[IPv6:::1]",
                                                   "[tag:a\\]b]",
                                                   "[1.2.3]",
                                                   "com",
                                                   ".com",
                                                   ".co.uk",
                                                   ".c",
                                                   "\n",
                                                   "\r\n",
                                                   "\r",
                                                   "\n\n",
                                                   "\xC2\x85",
                                                   "\xE2\x80\xA8",
                                                   "\x0b",
                                                   "\x0c",
                                                   "\t",
                                                   std::string(1, '\0'),
                                                   "\x01",
                                                   "\x7f",
                                                   "\xC3\xA9",
                                                   "\xFF",
                                                   "\xC5\xBF",
                                                   "1",
                                                   "-x",
                                                   "x-",
                                                   "a@b.com",
                                                   "b.de",
                                                   "John Doe <",
                                                   "\"q\" <",
                                                   "(",
                                                   ")",
                                                   ",",
                                                   ":",
                                                   "example",
                                                   "xn--p1ai",
                                                   "255",
                                                   "0",
                                                   "00",
                                                   "a1",
                                                   "\x20\x20"};
  std::string s;
  if (rng.Percent(40)) {
    // A well-formed address with one twist, so that most strings sit near the boundary.
    static const std::vector<std::string> kBases = {"john@example.com",
                                                    "\"a b\"@example.com",
                                                    "John Doe <john@example.com>",
                                                    "a@[1.2.3.4]",
                                                    "a@[IPv6:fe80::1]",
                                                    "\"q\" <a.b@c.org>",
                                                    "x@y.de",
                                                    "first.last@sub.example.co.uk"};
    s = rng.Pick(kBases);
    const size_t at = rng.Below(s.size() + 1);
    // An insertion, a deletion, an appended piece, or no change, so valid bases are tested as
    // well. A deletion drawn at the very end also leaves the base intact.
    switch (rng.Below(4)) {
      case 0:
        s.insert(at, rng.Pick(kPieces));
        break;
      case 1:
        if (at < s.size()) s.erase(at, 1);
        break;
      case 2:
        s += rng.Pick(kPieces);
        break;
      default:
        break;
    }
    return s;
  }
  const size_t n = 1 + rng.Below(10);
  for (size_t k = 0; k < n; ++k) s += rng.Pick(kPieces);
  return s;
}

// Ill-formed input goes through the reference decoder first. The loop below then trusts each lead
// byte for the sequence length and does not check for a cut end, so it needs well-formed UTF-8. No
// byte order mark is written; the caller adds it.
std::string Utf16Bytes(std::string_view utf8, bool bigEndian) {
  const std::string text = reference::DecodeUtf8Lossy(utf8);
  std::string out;
  // Takes one 16-bit unit, so the value must be below 0x10000.
  const auto unit = [&](uint32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three
    // or four bytes. For C3 A9 that is 3, then 3 << 6 | 0x29 gives U+00E9.
    uint32_t c = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // Needs a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its
    // low ten bits 0xDE00.
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// Half the files are UTF-16 with a byte order mark, a quarter have a UTF-8 mark, and a quarter
// have none. The body is usually generated text, but at times 0 to 199 arbitrary bytes.
std::string RandomFileBytes(Rng& rng) {
  std::string body;
  if (rng.Percent(15)) {
    const size_t n = rng.Below(200);
    for (size_t i = 0; i < n; ++i) body += static_cast<char>(rng.Below(256));
  } else {
    body = RandomText(rng);
  }
  std::string bytes;
  switch (rng.Below(4)) {
    case 0:
      bytes = body;
      break;
    case 1:
      bytes = "\xEF\xBB\xBF" + body;
      break;
    case 2:
    case 3: {
      const bool big = rng.Percent(50);
      bytes = (big ? "\xFE\xFF" : "\xFF\xFE") + Utf16Bytes(body, big);
      // The offset skips the two-byte mark and stays even, so the surrogate lands between whole
      // units, possibly at the very end. With an empty body the only choice is offset 2. This
      // relies on the even length, so it must come before the stray byte below.
      if (rng.Percent(20)) {
        // An unpaired surrogate somewhere.
        const size_t at = 2 + 2 * rng.Below((bytes.size() - 2) / 2 + 1);
        bytes.insert(at, big ? "\xD8\x3D" : "\x3D\xD8");
      }
      break;
    }
  }
  // After UTF-16 content this makes the length odd and leaves half a unit at the end.
  if (rng.Percent(15)) bytes += static_cast<char>(rng.Below(256));
  return bytes;
}

// Turns bytes into printable ASCII in the style of C++ literals, with long repetitions folded:
// forty "a" followed by "b" becomes ("a" x 40) + "b". The "x" notation is for reading and does not
// compile.
std::string Escape(std::string_view s) {
  std::string out = "\"";
  bool lastWasHex = false;
  const auto put = [&](unsigned char c) {
    char buf[8];
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
      lastWasHex = false;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
      lastWasHex = false;
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      lastWasHex = true;
    } else {
      const bool hexDigit =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      // A hex escape in C++ takes in all hex digits that follow, so \xC5 before "a" would read as
      // \xC5a. Closing and reopening the literal, \xC5""a, ends the escape.
      if (lastWasHex && hexDigit) out += "\"\"";
      out += static_cast<char>(c);
      lastWasHex = false;
    }
  };
  size_t i = 0;
  while (i < s.size()) {
    bool folded = false;
    // Tries the shortest unit first, so forty "a" fold as one letter times 40, not "aa" times 20.
    // Since a unit has at most 8 bytes and 32 are needed, a fold always has at least four repeats.
    for (size_t unit = 1; unit <= 8 && i + unit <= s.size(); ++unit) {
      size_t count = 1;
      while (i + (count + 1) * unit <= s.size() &&
             s.substr(i + count * unit, unit) == s.substr(i, unit)) {
        ++count;
      }
      if (count * unit >= 32) {
        // Closes the open literal and starts one for the unit; the text after it opens a new
        // literal for what follows. The hex flag is cleared each time because an escape cannot
        // reach past a closing quote.
        out += "\" + (\"";
        lastWasHex = false;
        for (unsigned char c : s.substr(i, unit)) put(c);
        out += "\" x " + std::to_string(count) + ") + \"";
        lastWasHex = false;
        i += count * unit;
        folded = true;
        break;
      }
    }
    if (!folded) put(static_cast<unsigned char>(s[i++]));
  }
  out += "\"";
  // No empty literal at either end of a repeat.
  if (out.size() > 5 && out.compare(0, 5, "\"\" + ") == 0) out.erase(0, 5);
  // For a string that is one repeat, both trims apply, leaving ("a" x 40) alone. The size test
  // keeps the plain "" of an empty input, and an empty literal between two adjacent repeats stays.
  if (out.size() > 5 && out.compare(out.size() - 5, 5, " + \"\"") == 0) out.erase(out.size() - 5);
  return out;
}

}  // namespace tessarine::differential
