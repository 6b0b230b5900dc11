/*
 * Produces a repeatable text of a requested size: prose, source code, log lines and mail, strewn
 * with e-mail addresses and strings that only resemble them. GenerateSyntheticCorpus asks a Writer
 * for blocks until its buffer holds a chunk, hands the chunk to the caller's callback and drops
 * it. A block picks templates, and Expand replaces their backtick keys with generated pieces
 * appended to that same buffer. Nearly all choices come from one random source in sequence, so an
 * added, removed or reordered draw changes the text that follows it, even with the same seed.
 */
#include "bench/SyntheticCorpus.h"

#include <algorithm>

#include "bench/SplitMix.h"

namespace tessarine::bench {

namespace {

using Random = SplitMix;

// Pick scales a draw by the length of the array, so adding or removing an entry in any of these
// lists changes the text a seed yields. Name raises the first letter by subtracting 32, which
// needs each entry to begin with an ASCII lower-case letter.
const char* const kFirst[] = {
    "alice",   "bob",    "carol",   "david",  "emma",   "frank",  "grace",  "henry",
    "isabel",  "jack",   "karen",   "liam",   "maria",  "noah",   "olivia", "peter",
    "quinn",   "rachel", "samuel",  "tina",   "ulrich", "vera",   "walter", "xenia",
    "yusuf",   "zoe",    "anna",    "ben",    "chloe",  "daniel", "elena",  "felix",
    "hannah",  "ivan",   "julia",   "kevin",  "laura",  "marco",  "nina",   "oscar",
    "paula",   "rui",    "sofia",   "thomas", "ursula", "victor", "wendy",  "yann",
    "zara",    "ahmed",  "beatriz", "chen",   "dmitri", "eva",    "fatima", "giulia",
    "hiroshi", "ingrid", "jonas",   "kofi",   "lena",   "mateo",  "priya",  "sven"};
// The hyphenated entries carry a hyphen into the local part. Name needs a lower-case ASCII first
// letter here too and raises that one alone: "van-dijk" becomes "Van-dijk".
const char* const kLast[] = {
    "smith",    "johnson",  "garcia",    "muller",  "rossi",    "dubois",   "novak",   "kowalski",
    "tanaka",   "nguyen",   "okafor",    "silva",   "jensen",   "ivanova",  "brown",   "wilson",
    "moreau",   "fischer",  "bianchi",   "lopez",   "petrov",   "andersen", "oconnor", "schmidt",
    "yamamoto", "kim",      "park",      "singh",   "haddad",   "cohen",    "walker",  "young",
    "king",     "wright",   "scott",     "green",   "baker",    "adams",    "nelson",  "hill",
    "campbell", "mitchell", "roberts",   "carter",  "phillips", "evans",    "turner",  "torres",
    "parker",   "collins",  "edwards",   "stewart", "morris",   "murphy",   "cook",    "rogers",
    "van-dijk", "de-souza", "lindqvist", "horvath"};
// No entry has a dot. Callers add the one before the suffix, and an entry used without a suffix,
// as after the long run in NearMiss, leaves a domain with no dot at all.
const char* const kOrg[] = {"acme",
                            "globex",
                            "initech",
                            "umbrella-labs",
                            "northwind",
                            "contoso",
                            "blue-river",
                            "hexaworks",
                            "stellar-data",
                            "kestrel",
                            "orchid-systems",
                            "pinecone",
                            "riverbank",
                            "tidewater",
                            "quantum-leaf",
                            "ironbridge",
                            "silverline",
                            "greenfield",
                            "brightpath",
                            "oakridge",
                            "summit-soft",
                            "lakeside",
                            "redwood-tech",
                            "polaris",
                            "nimbus",
                            "cobalt",
                            "meridian",
                            "falcon-works",
                            "harbor",
                            "evergreen",
                            "univ-nord",
                            "cs-institute",
                            "openlab",
                            "datavault",
                            "mailhub",
                            "fastmail-example",
                            "webmail-example",
                            "postbox",
                            "letterbox",
                            "inboxly",
                            "vortex",
                            "zenith",
                            "apex-group",
                            "crescent",
                            "granite",
                            "maple-leaf",
                            "sunrise",
                            "bluesky-net",
                            "tundra",
                            "coral-reef"};
// Repeated entries are weights: "com" fills 6 of the 50 places and so comes up in about 12% of the
// picks, "org" in about 6%. Two-part entries such as "co.uk" give the domain a further dot.
const char* const kValidSuffix[] = {
    "com", "com", "com", "com", "com",   "com",    "org", "org",   "org",    "net",
    "net", "de",  "de",  "fr",  "co.uk", "ac.uk",  "io",  "info",  "edu",    "gov",
    "nl",  "ch",  "it",  "es",  "ca",    "com.au", "jp",  "co.jp", "com.br", "se",
    "pl",  "ru",  "dev", "app", "cloud", "eu",     "us",  "co.in", "at",     "be",
    "dk",  "fi",  "no",  "pt",  "cz",    "hu",     "gr",  "ie",    "nz",     "mx"};
// An address ending in one of these has the right form, but its last label counts here as no valid
// top-level domain, so the form alone does not settle whether it is an address.
const char* const kInvalidSuffix[] = {"local",   "lan",  "internal", "corp",     "localdomain",
                                      "invalid", "test", "example",  "intranet", "home"};
// The named entries bring their own trailing dot, because PoolDomain sets the organization
// directly behind them: "mail." and "acme" give "mail.acme".
const char* const kSubdomain[] = {"",         "",          "",          "",     "",    "",
                                  "mail.",    "lists.",    "dept.",     "cs.",  "mx.", "eu.",
                                  "support.", "students.", "research.", "smtp."};
const char* const kRole[] = {"info",     "support",    "sales",     "admin",   "noreply",
                             "no-reply", "postmaster", "webmaster", "hr",      "billing",
                             "security", "press",      "jobs",      "contact", "hello",
                             "abuse",    "office",     "team",      "help",    "bugs"};
// Each entry must begin with a letter from a to z: Sentence and CamelIdentifier capitalize by
// subtracting 32 from the first byte, without a test.
const char* const kWords[] = {
    "the",       "of",        "and",       "to",        "in",       "is",       "that",
    "for",       "it",        "as",        "with",      "was",      "on",       "be",
    "at",        "by",        "this",      "from",      "or",       "an",       "are",
    "which",     "not",       "have",      "but",       "were",     "all",      "can",
    "will",      "there",     "one",       "would",     "their",    "more",     "when",
    "system",    "data",      "file",      "user",      "message",  "server",   "report",
    "version",   "release",   "package",   "library",   "function", "project",  "support",
    "question",  "document",  "license",   "update",    "address",  "network",  "service",
    "request",   "response",  "account",   "meeting",   "schedule", "budget",   "draft",
    "review",    "deadline",  "customer",  "invoice",   "shipment", "warranty", "manual",
    "chapter",   "section",   "example",   "result",    "problem",  "solution", "method",
    "important", "available", "different", "following", "previous", "current",  "several",
    "however",   "therefore", "although",  "because",   "please",   "thanks",   "regards",
    "quickly",   "carefully", "usually",   "finally",   "recently", "probably", "again",
    "configure", "install",   "remove",    "compile",   "download", "upload",   "contact",
    "write",     "read",      "send",      "receive",   "forward",  "reply",    "discuss",
    "morning",   "evening",   "week",      "month",     "year",     "office",   "team",
    "kernel",    "driver",    "patch",     "bug",       "fix",      "test",     "build",
    "public",    "private",   "secure",    "simple",    "complex",  "large",    "small"};
// Templates for Expand, in UTF-8. Several set an address right against a multi-byte character,
// such as a full-width colon or bracket, so that the address begins or ends next to a non-ASCII
// byte.
const char* const kForeign[] = {"Bitte schreiben Sie bei Rückfragen an `A oder rufen Sie uns an.",
                                "Pour toute question, écrivez à `A avant vendredi.",
                                "Свяжитесь с нами по адресу `A, если возникнут вопросы.",
                                "お問い合わせは `A までご連絡ください。",
                                "詳細はメール：`A へ。",
                                "Para más información, escriba a `A o visite nuestra página.",
                                "Größe: 12 µm — naïve café résumé, Ærø, Łódź, İstanbul.",
                                "Περισσότερες πληροφορίες στο `A.",
                                "联系人：`N（`A）",
                                "Contato: `A — obrigado!",
                                "Kelvin-Temperatur 300 \xE2\x84\xAA, Straße, ſchön."};
// None of these has a dot, so "user@" followed by one is a host reference without a domain suffix.
const char* const kHosts[] = {"build-07", "db1",    "web01",  "localhost", "gateway",
                              "nas",      "devbox", "router", "ci-runner", "jumphost"};

// Text builder with the template language of the blocks below: a backtick and a key letter
// stands for a generated piece ("``" is a backtick).
class Writer {
 public:
  explicit Writer(uint64_t seed) : rng_(seed) {}

  // The reference is mutable so that the caller can cut finished bytes off the front between calls
  // of Block. That is possible because the pieces append at the end and do not look back at
  // earlier blocks.
  std::string& out() { return out_; }

  // The shares count blocks, not bytes: 35% prose, 25% code, 25% log and 15% mail. Each kind ends
  // with a line break, so no address runs on from one block into the next.
  void Block() {
    const uint32_t kind = rng_.Below(100);
    if (kind < 35) {
      Prose();
    } else if (kind < 60) {
      Code();
    } else if (kind < 85) {
      Log();
    } else {
      Mail();
    }
  }

 private:
  // ---- pieces -------------------------------------------------------------------------------

  void Append(std::string_view s) { out_.append(s); }

  void Number(uint64_t n) { out_.append(std::to_string(n)); }

  // Pads but never cuts: Padded(7, 2) gives "07" and Padded(123, 2) gives "123". The test has to
  // come first, since width - s.size() is unsigned and would wrap to a huge count for a longer
  // number.
  void Padded(uint32_t n, int width) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < width) out_.append(width - s.size(), '0');
    out_.append(s);
  }

  void Hex(int digits, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = 0; i < digits; ++i) out_.push_back(set[rng_.Below(16)]);
  }

  // A domain of the address pool entry `seed`; invalid top-level domains now and then.
  static std::string PoolDomain(Random& r) {
    std::string d = r.Pick(kSubdomain);
    d += r.Pick(kOrg);
    d += '.';
    d += r.PerMille(70) ? r.Pick(kInvalidSuffix) : r.Pick(kValidSuffix);
    return d;
  }

  // Both names are drawn before the shape is chosen, even for shapes that use one of them or
  // neither. The ten shapes have equal odds; "anna" and "smith" may become "anna.smith", "a.smith"
  // or "smith.anna", while the role shape drops both.
  static std::string PoolLocal(Random& r) {
    const std::string first = r.Pick(kFirst), last = r.Pick(kLast);
    switch (r.Below(10)) {
      case 0:
        return first + "." + last;
      case 1:
        return first;
      case 2:
        return first.substr(0, 1) + "." + last;
      case 3:
        return first + "_" + last;
      case 4:
        return first + "-" + last;
      case 5:
        return first + last;
      case 6:
        return first + "." + last + std::to_string(r.Below(100));
      case 7:
        return r.Pick(kRole);
      case 8:
        return last + "." + first;
      default:
        return first + std::to_string(r.Between(1, 9999));
    }
  }

  // The pool: entry i is a function of i alone, so a repeated pick repeats the address.
  static constexpr uint32_t kPool = 60000;
  // Works from a random source of its own, so building an entry takes nothing from rng_. Two
  // indexes can still give the same address, because shapes such as a bare first name or a role
  // leave few combinations.
  static std::string PoolAddress(uint32_t index) {
    // The 64-bit factor keeps the product from wrapping at 32 bits, and the + 1 keeps entry 0 from
    // getting the seed 0.
    Random r(0xADD12E55ULL * (index + 1));
    // The local part has its own statement so that its draws come before those of the domain. With
    // both calls in one expression their order would be unspecified, and the pool could differ
    // between compilers.
    std::string local = PoolLocal(r);
    return local + "@" + PoolDomain(r);
  }

  // Leaves 90% of addresses as they are and changes only the case of ASCII letters in the rest, so
  // the corpus holds spellings of one address that differ in case alone.
  void CaseVariant(std::string& a) {
    const uint32_t k = rng_.Below(100);
    // 2%: the whole address in capitals.
    if (k < 2) {
      for (char& c : a) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    } else if (k < 7) {
      bool upNext = true;
      for (char& c : a) {
        if (upNext && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        upNext = (c == '.' || c == '@');
      }
    } else if (k < 10) {
      // 3%: random capitals in the domain, the local part untouched. Without an "@", find returns
      // npos and the loop does not run. The random source is asked only for lower-case letters, so
      // the number of draws depends on the address.
      const size_t at = a.find('@');
      for (size_t i = at; i < a.size(); ++i) {
        if (a[i] >= 'a' && a[i] <= 'z' && rng_.Percent(40)) a[i] = static_cast<char>(a[i] - 32);
      }
    }
  }

  // Writes one address: about 12% are new ones, the others come from the pool. Either kind then
  // goes through CaseVariant.
  void Address() {
    std::string a;
    if (rng_.Percent(12)) {
      // A fresh, unique address: the result keeps growing through the corpus.
      // (One draw per statement: the order of operands of "+" is unspecified.)
      a = rng_.Pick(kFirst);
      a += '.';
      a += rng_.Pick(kLast);
      a += '.';
      // The running number makes the address unique within this writer. The dot before it keeps it
      // apart from the pool's shape with a number, which has none: "anna.smith.7" against
      // "anna.smith7".
      a += std::to_string(++fresh_);
      a += '@';
      a += rng_.Pick(kOrg);
      a += '.';
      a += rng_.Pick(kValidSuffix);
    } else {
      // Skewed towards the head of the pool: a few addresses repeat very often.
      const double u = static_cast<double>(rng_.Below(1u << 24)) / (1u << 24);
      // Cubing u pulls the index towards 0: u = 0.5 gives entry 7500, so half of the picks fall in
      // the first eighth of the pool, and u = 0.1 gives entry 60, so a tenth of them share the
      // first 60 entries. As u stays below 1, the index stays below kPool.
      a = PoolAddress(static_cast<uint32_t>(kPool * u * u * u));
    }
    CaseVariant(a);
    Append(a);
  }

  void Domain() {
    Append(rng_.Pick(kOrg));
    Append(".");
    Append(rng_.Pick(kValidSuffix));
  }

  void Ipv4() {
    const uint32_t kind = rng_.Below(3);
    if (kind == 0) {
      Append("10.");
      Number(rng_.Below(256));
      Append(".");
      Number(rng_.Below(256));
      Append(".");
    } else if (kind == 1) {
      Append("192.168.");
      Number(rng_.Below(256));
      Append(".");
    } else {
      Append("203.0.113.");
    }
    Number(rng_.Between(1, 254));
  }

  void Identifier() {
    Append(rng_.Pick(kWords));
    if (rng_.Percent(50)) {
      Append("_");
      Append(rng_.Pick(kWords));
    }
  }

  // Joins one to three capitalized words without a separator, for example "ServerReport".
  void CamelIdentifier() {
    for (int i = 0, n = static_cast<int>(rng_.Between(1, 3)); i < n; ++i) {
      std::string w = rng_.Pick(kWords);
      w[0] = static_cast<char>(w[0] - 32);
      Append(w);
    }
  }

  void Name() {
    std::string f = rng_.Pick(kFirst), l = rng_.Pick(kLast);
    f[0] = static_cast<char>(f[0] - 32);
    l[0] = static_cast<char>(l[0] - 32);
    Append(f);
    Append(" ");
    Append(l);
  }

  // Moves a clock shared by the whole corpus on by 1 to 4000 ms, so successive log lines show
  // later times. With clock_ at 90061500, s is 90061, which is one day, one hour, one minute and
  // one second: "2024-01-02T01:01:01.500Z".
  void Timestamp() {
    clock_ += rng_.Between(1, 4000);
    const uint64_t s = clock_ / 1000;
    Append("2024-");
    Padded(static_cast<uint32_t>(1 + (s / 2592000) % 12), 2);
    Append("-");
    // The day stays within 1 to 28, so it exists in whichever month is written. Month and day are
    // counted separately from the seconds, not by a calendar.
    Padded(static_cast<uint32_t>(1 + (s / 86400) % 28), 2);
    Append("T");
    Padded(static_cast<uint32_t>((s / 3600) % 24), 2);
    Append(":");
    Padded(static_cast<uint32_t>((s / 60) % 60), 2);
    Append(":");
    Padded(static_cast<uint32_t>(s % 60), 2);
    Append(".");
    Padded(static_cast<uint32_t>(clock_ % 1000), 3);
    Append("Z");
  }

  // Each part is drawn on its own, so the weekday need not fit the date. Days stop at 28 to be
  // valid in every month.
  void MailDate() {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Append(rng_.Pick(days));
    Append(", ");
    Padded(rng_.Between(1, 28), 2);
    Append(" ");
    Append(rng_.Pick(months));
    Append(" ");
    Number(rng_.Between(2015, 2025));
    Append(" ");
    Padded(rng_.Below(24), 2);
    Append(":");
    Padded(rng_.Below(60), 2);
    Append(":");
    Padded(rng_.Below(60), 2);
    Append(rng_.Percent(50) ? " +0000" : " -0500");
  }

  void MessageId() {
    Number(rng_.Between(2015, 2025));
    Padded(rng_.Below(10000), 4);
    Append(".");
    Hex(12, false);
    Append(rng_.Percent(50) ? "@mail" : "@mx");
    if (rng_.Percent(50)) Number(rng_.Below(10));
    Append(".");
    Domain();
  }

  // Texts that look like addresses and are not, or that test where a candidate ends.
  void NearMiss() {
    // These four are drawn before the case is known, so each near miss uses them up whether its
    // case needs them or not.
    const std::string f = rng_.Pick(kFirst), l = rng_.Pick(kLast), o = rng_.Pick(kOrg);
    const std::string s = rng_.Pick(kValidSuffix);
    // The 29 numbered cases and the default share the 30 values evenly. A new case needs a larger
    // bound here as well, or it takes over the share of the default.
    switch (rng_.Below(30)) {
      case 0:
        Append(f + ".." + l + "@" + o + "." + s);
        break;  // a..b@x.com
      case 1:
        Append("." + f + "@" + o + "." + s);
        break;  // leading dot
      case 2:
        Append(f + ".@" + o + "." + s);
        break;  // dot before @
      case 3:
        Append(f + "@" + rng_.Pick(kHosts));
        break;  // user@host
      case 4:
        Append(f.substr(0, 1) + "@" + l.substr(0, 1) + "." + o.substr(0, 1));
        break;
      case 5:
        Append(f + "@" + o + "_" + rng_.Pick(kOrg) + "." + s);
        break;  // underscore
      case 6:
        Append(f + "@" + o + "." + s + ".");
        break;  // trailing dot
      case 7:
        Append(f + "@" + o + "." + s + "...");
        break;  // trailing dots
      case 8:
        Append(f + "@@" + o + "." + s);
        break;  // double @
      case 9:
        Append(f + "@" + l + "@" + o + "." + s);
        break;  // shared @
      case 10:
        Append(f + "@" + o + "." + s + "@" + rng_.Pick(kOrg) + ".org");
        break;
      case 11:
        Append(std::string(rng_.Between(3, 40), '.'));
        break;  // run of dots
      case 12:
        Append("....@....");
        break;
      case 13:
        Append(f + "@-" + o + "." + s);
        break;  // label starts with -
      case 14:
        Append(f + "@" + o + "-." + s);
        break;  // label ends with -
      case 15:
        Append(f + "@" + o + ".c0m");
        break;  // digit in last label
      case 16:
        Append(f + "@");
        Ipv4();
        break;
      case 17:
        Append(f + "@" + o + "." + rng_.Pick(kInvalidSuffix));
        break;
      case 18:
        Append("@" + f);
        break;  // a mention
      case 19:
        Append(f + "@localhost");
        break;
      case 20:
        Append(f + " at " + o + " dot com");
        break;
      case 21:
        Append(f + "[at]" + o + ".com");
        break;
      case 22:
        // "%40" is the "@" in URL encoding, so the text contains no literal "@".
        Append(f + "%40" + o + "." + s);
        break;
      case 23:
        Append(f + "@" + o + "." + s + "_");
        break;  // "_" joins the label
      case 24:
        // U+017F folds to "s" and U+212A, used in the next case, folds to "k" under Unicode case
        // folding. A case-insensitive match may therefore take these non-ASCII characters for
        // letters of the local part.
        Append("\xC5\xBF" + f + "@" + o + "." + s);
        break;  // long s
      case 25:
        Append(f + "\xE2\x84\xAA@" + o + "." + s);
        break;  // Kelvin sign
      case 26:
        Append(f + "@" + o + ".x");
        break;  // x@y.c
      case 27: {
        // 20 to 120 characters, each a dot with 15% probability and otherwise a letter. A search
        // that walks back from the "@" has a long local part to cross before the missing domain
        // dot rules the text out.
        std::string run;
        for (int i = 0, n = static_cast<int>(rng_.Between(20, 120)); i < n; ++i) {
          run += rng_.Percent(15) ? '.' : static_cast<char>('a' + rng_.Below(26));
        }
        Append(run + "@" + o);  // a long local run with no domain dot
        break;
      }
      case 28:
        Append(f + "@" + o + "." + s + "..");
        break;
      default:
        Append("@" + o + "." + s);
        break;  // empty local part
    }
  }

  // Copies the template and replaces each backtick key from left to right, so the order of the
  // keys is the order of the draws. Generated text goes straight to the buffer and is not scanned
  // for keys again. Going byte by byte does not harm UTF-8, as a backtick's byte never occurs
  // inside a multi-byte character.
  void Expand(std::string_view t) {
    for (size_t i = 0; i < t.size(); ++i) {
      // A backtick at the very end has no key letter and is copied as it is; without the length
      // test the switch below would read past the template.
      if (t[i] != '`' || i + 1 == t.size()) {
        out_.push_back(t[i]);
        continue;
      }
      switch (t[++i]) {
        case '`':
          out_.push_back('`');
          break;
        case 'A':
          Address();
          break;
        case 'a':
          // Three in four are addresses, the rest near misses, for places where a reader of the
          // text should not be able to count on an address.
          rng_.Percent(75) ? Address() : NearMiss();
          break;
        case 'X':
          NearMiss();
          break;
        case 'N':
          Name();
          break;
        case 'F':
          Append(rng_.Pick(kFirst));
          break;
        case 'L':
          Append(rng_.Pick(kLast));
          break;
        case 'I':
          Identifier();
          break;
        case 'C':
          CamelIdentifier();
          break;
        case 'W':
          Append(rng_.Pick(kWords));
          break;
        case 'D':
          Domain();
          break;
        case 'H':
          Append(rng_.Pick(kHosts));
          break;
        case 'O':
          Append(rng_.Pick(kOrg));
          break;
        case '#':
          Number(rng_.Below(10000));
          break;
        case '2':
          Padded(rng_.Below(60), 2);
          break;
        case 'P':
          Number(rng_.Between(100, 65535));
          break;
        case '4':
          Ipv4();
          break;
        case 'M':
          MessageId();
          break;
        case 'T':
          Timestamp();
          break;
        case 'Y':
          Number(rng_.Between(1995, 2025));
          break;
        case 'Q':
          Hex(10, true);
          break;
        case 'R':
          MailDate();
          break;
        case 'S':
          Sentence();
          break;
        default:
          // An unknown key is kept in full, backtick included, so a mistyped template shows up in
          // the output instead of losing text.
          out_.push_back('`');
          out_.push_back(t[i]);
          break;
      }
    }
  }

  // ---- prose ---------------------------------------------------------------------------------

  void Sentence() {
    const uint32_t n = rng_.Between(6, 20);
    // The value n means no insertion, as i never reaches it. Otherwise one phrase follows the word
    // at insertAt.
    const uint32_t insertAt = rng_.Percent(35) ? rng_.Below(n) : n;
    for (uint32_t i = 0; i < n; ++i) {
      std::string w = rng_.Pick(kWords);
      if (i == 0) w[0] = static_cast<char>(w[0] - 32);
      Append(w);
      if (i == insertAt) {
        // Each phrase begins with a space because it is added right behind a word. After the last
        // word the closing mark follows it directly, so an address can end in "." or "..." that is
        // not part of it. The near miss stands twice to double its odds.
        static const char* const phrases[] = {
            " `A",   " (`A)", " <`A>",   " at `A", " mailto:`A", " `N <`A>",
            " [`A]", " `a",   " \"`A\"", " `X",    " `X",        " <a href=\"mailto:`A\">`N</a>"};
        Expand(rng_.Pick(phrases));
      }
      if (i + 1 < n) Append(rng_.Percent(8) ? ", " : " ");
    }
    if (rng_.Percent(8)) {
      Expand(" Write to `A.");
    } else {
      // In nine of ten cases a full stop; the second draw splits the remainder evenly between "?"
      // and "...".
      Append(rng_.Percent(90) ? "." : rng_.Percent(50) ? "?" : "...");
    }
  }

  void Prose() {
    std::string paragraph;
    std::string saved;
    // The pieces can only write to out_, so the text so far is set aside and the paragraph is
    // built in an empty buffer. The wrapping below then works on this paragraph alone, counting
    // from its first byte.
    saved.swap(out_);
    for (uint32_t i = 0, n = rng_.Between(2, 8); i < n; ++i) {
      if (i) Append(" ");
      if (rng_.Percent(6)) {
        Expand(rng_.Pick(kForeign));
      } else {
        Sentence();
      }
      // These single bytes are not valid UTF-8, so a corpus containing them cannot be decoded
      // strictly. The character after each escape matters: a hexadecimal digit there would be read
      // as part of the escape.
      if (rng_.PerMille(5)) Append(" Men\xFC: caf\xE9 na\xEFve.");  // stray Latin-1 bytes
    }
    // The order of the two swaps counts: the first moves the finished paragraph out and leaves
    // out_ empty, the second puts the earlier text back.
    paragraph.swap(out_);
    out_.swap(saved);
    // Wrapped at spaces near column 76, or left as one long line.
    if (rng_.Percent(70)) {
      size_t lineStart = 0;
      for (size_t i = 0; i < paragraph.size(); ++i) {
        // Breaks at the first space with at least 72 bytes before it on the line, so a long word
        // or address is never split and may push the line well past that. The count is in bytes,
        // so lines of non-Latin text look shorter.
        if (paragraph[i] == ' ' && i - lineStart >= 72) {
          paragraph[i] = '\n';
          lineStart = i + 1;
        }
      }
    }
    Append(paragraph);
    Append("\n\n");
  }

  // ---- source code ---------------------------------------------------------------------------

  void Code() {
    // The templates in these lists are independent lines, drawn in any order, so the result looks
    // like code without being a program. Many hold an "@" that belongs to no address: decorators,
    // matrix products, package scopes, patterns.
    static const char* const python[] = {
        "@dataclass",
        "@app.route(\"/api/v`#/`I\", methods=[\"GET\", \"POST\"])",
        "@pytest.mark.parametrize(\"`I\", [`#, `#])",
        "@property",
        "def `I(self, `I, `I=None):",
        "    result = `I @ `I.T  # matrix product",
        "    weights @= `I",
        "    send_mail(to=\"`A\", subject=\"`W `W\")",
        "    if \"@\" not in `I:\n        raise ValueError(\"not an address: %r\" % `I)",
        "    user, _, host = `I.partition(\"@\")",
        "    # TODO(`F): ask `A about this",
        "__author__ = \"`N <`A>\"",
        "    logger.info(\"%s@%s\", `I, `I)",
        "    pattern = re.compile(r\"[\\w.+-]+@[\\w-]+\\.[\\w.]+\")",
        "    return {\"email\": \"`a\", \"name\": \"`N\"}",
        "    for `I in range(`#):",
        "        `I.append(`I[`#])",
        "    assert validate(\"`X\") is False",
    };
    static const char* const cpp[] = {
        "/* Copyright (C) `Y `N <`A> */",
        "/**\n * `C: `W `W `W.\n * @param `I the `W to `W\n * @return the `W\n */",
        " * @author `N (`A)",
        "int `I(const char* `I, size_t n) {",
        "  if (strchr(`I, '@') == nullptr) return -1;",
        "  static const char kHost[] = \"`X\";",
        "#include <`I.h>",
        "  for (int i = 0; i < `#; ++i) `I[i] = `I[i] * `#;",
        "}",
        "  std::string to = user + \"@\" + host + \".\" + tld;",
        "  // Reported-by: `N <`A>",
        "  EXPECT_EQ(Extract(\"`X\"), \"\");",
        "  return `I->`I(`#);",
    };
    static const char* const java[] = {
        "@Override",
        "@SuppressWarnings(\"unchecked\")",
        "@Test",
        "@Entity @Table(name = \"`I\")",
        "public `C get`C() { return this.`I; }",
        "    private static final String SUPPORT = \"`A\";",
        "    @Value(\"${mail.from:`A}\")",
        "    @Email(message = \"invalid\") private String `I;",
        "    assertFalse(validator.isValid(\"`X\"));",
        "}",
    };
    static const char* const shell[] = {
        "git clone git@github.com:`I/`I.git",
        "ssh `F@`H.local 'uptime'",
        "scp build.tar.gz deploy@`4:/srv/releases/",
        "echo \"$@\"",
        "for arg in \"$@\"; do",
        "rsync -av `F@`H:/home/`F/ backup/",
        "export EMAIL=`A",
        "git config user.email \"`A\"",
        "git commit --author=\"`N <`A>\" -m \"`W `W\"",
        "  done",
        "@echo off",
    };
    static const char* const web[] = {
        "@media (max-width: `#px) {",
        "@import url(\"`I.css\");",
        "@font-face { font-family: `C; src: url(`I.woff2); }",
        "SELECT id, email FROM users WHERE email LIKE '%@`D';",
        "INSERT INTO users (name, email) VALUES ('`N', '`a');",
        "const re = /^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$/;",
        "import { `C } from \"@`I/`I\";",
        "  \"author\": \"`N <`A>\",",
        "npm install @`I/`I@`#.`#.`#",
        "  \"`I\": \"^`#.`#.`#\",",
        "  <a href=\"mailto:`A?subject=`W\">`N</a>",
        "  .`I > .`I { margin: 0 auto; }",
    };
    // One language for the whole block, each of the five equally likely. The line count is one of
    // templates: some contain line breaks of their own and so take up several lines.
    const uint32_t lang = rng_.Below(5);
    const uint32_t lines = rng_.Between(8, 40);
    for (uint32_t i = 0; i < lines; ++i) {
      switch (lang) {
        case 0:
          Expand(rng_.Pick(python));
          break;
        case 1:
          Expand(rng_.Pick(cpp));
          break;
        case 2:
          Expand(rng_.Pick(java));
          break;
        case 3:
          Expand(rng_.Pick(shell));
          break;
        default:
          Expand(rng_.Pick(web));
          break;
      }
      Append("\n");
    }
    Append("\n");
  }

  // ---- log lines ----------------------------------------------------------------------------

  void Log() {
    // Where a template spans two literals there is no comma between them, and the compiler joins
    // them. A comma there would make two templates of it, and a missing one elsewhere would merge
    // two neighbours.
    static const char* const lines[] = {
        "`T INFO  [worker-`#] delivered message <`M> from=<`A> to=<`A> status=sent",
        "`T postfix/smtp[`P]: `Q: to=<`A>, relay=mx.`D[`4]:25, delay=0.`#, dsn=2.0.0, "
        "status=sent (250 2.0.0 Ok: queued as `Q)",
        "`T postfix/qmgr[`P]: `Q: from=<`A>, size=`#, nrcpt=1 (queue active)",
        "`T sshd[`P]: Accepted publickey for `F from `4 port `P ssh2",
        "`T WARN  auth: failed login for user=`a ip=`4",
        "`T ERROR smtp: 550 5.1.1 <`a>: Recipient address rejected: User unknown",
        "`T DEBUG http: GET /api/users/`F%40`D 200 `#ms",
        "`4 - - [01/Mar/2024:12:`2:`2 +0000] \"GET /`I/`I.html HTTP/1.1\" 200 `# \"-\" "
        "\"Mozilla/5.0 (X11; Linux x86_64)\"",
        "`T cron[`P]: (`F) CMD (/usr/local/bin/`I.sh > /dev/null 2>&1)",
        "`T INFO  mailer: queued `# messages for `D",
        "`T kernel: [`#.`2] eth0: link up, 1000 Mbps, full duplex",
        "`T app[`P]: user `F@`H logged in from `4",
        "`T dovecot: imap-login: Login: user=<`A>, method=PLAIN, rip=`4, lip=`4, mpid=`P, TLS",
        "`T INFO  signup: new account `a (plan=`W)",
        "`T NOTICE bounce: `Q: <`a>: host mx.`D[`4] said: 452 4.2.2 Mailbox full",
        "`T systemd[1]: Started `I.service - `C `C.",
    };
    for (uint32_t i = 0, n = rng_.Between(10, 60); i < n; ++i) {
      Expand(rng_.Pick(lines));
      Append("\n");
    }
    Append("\n");
  }

  // ---- mail ---------------------------------------------------------------------------------

  void Mail() {
    // Chosen once for each mail and used for all its lines, so a mail does not mix the two line
    // endings, though the corpus as a whole does.
    const char* eol = rng_.Percent(60) ? "\r\n" : "\n";
    auto line = [&](std::string_view t) {
      Expand(t);
      Append(eol);
    };
    line("Return-Path: <`A>");
    line("Received: from mail.`D (mail.`D [`4])\tby mx.`D with ESMTPS id `Q for <`A>; `R");
    line("From: \"`N\" <`A>");
    line(rng_.Percent(50) ? "To: `N <`A>, `A" : "To: `A");
    // The list is written piece by piece rather than with line(), since its one to four recipients
    // have to share a line.
    if (rng_.Percent(50)) {
      Append("Cc: ");
      for (uint32_t i = 0, n = rng_.Between(1, 4); i < n; ++i) {
        if (i) Append(", ");
        Expand(rng_.Percent(50) ? "`N <`A>" : "`a");
      }
      Append(eol);
    }
    line("Subject: Re: `W `W `W");
    line("Date: `R");
    line("Message-ID: <`M>");
    if (rng_.Percent(40)) line("In-Reply-To: <`M>");
    line("MIME-Version: 1.0");
    line("Content-Type: text/plain; charset=utf-8");
    if (rng_.Percent(30)) line("List-Unsubscribe: <mailto:`A?subject=unsubscribe>");
    // The empty line ends the headers; what follows is the body.
    Append(eol);
    if (rng_.Percent(50)) line("> On `R, `N <`A> wrote:");
    for (uint32_t i = 0, n = rng_.Between(1, 5); i < n; ++i) {
      // Sentence writes no line break itself, so the mail's own line ending is the only one here.
      Sentence();
      Append(eol);
    }
    Append(eol);
    // The trailing space belongs to the usual signature separator, "-- ".
    line("-- ");
    line("`N");
    line("`A");
    Append(eol);
  }

  // Everything random except the pool entries is drawn from here, in the order of the calls.
  Random rng_;
  std::string out_;
  // Counts the unique addresses of Address; it only rises, so no number is used twice.
  uint64_t fresh_ = 0;
  // Milliseconds, moved on by Timestamp alone and carried over from one log block to the next.
  uint64_t clock_ = 0;
};

}  // namespace

// Calls write with successive pieces that add up to exactly size bytes; a size of 0 makes no call.
// For one seed, a shorter corpus equals the start of a longer one except for its last byte,
// because size affects only where the text is cut.
void GenerateSyntheticCorpus(uint64_t seed, size_t size,
                             const std::function<void(std::string_view)>& write) {
  // The buffer is filled to at least this much before each write, even for a small corpus, and can
  // exceed it by part of the last block. Memory use thus does not grow with size.
  constexpr size_t kChunk = 1 << 20;
  Writer writer(seed);
  size_t written = 0;
  while (written < size) {
    std::string& buffer = writer.out();
    while (buffer.size() < kChunk) writer.Block();
    // Takes the whole buffer until the last round, which takes just what is still missing. Pieces
    // before the last therefore end where a block ends.
    size_t take = std::min(buffer.size(), size - written);
    // The last cut can fall anywhere, even inside an address or a multi-byte character.
    // Overwriting the final byte, rather than adding one, ends the text with a line break and
    // keeps its length at size.
    if (written + take == size) buffer[take - 1] = '\n';
    // The view points into the buffer that is erased below, so the callback must use or copy the
    // bytes before it returns.
    write(std::string_view(buffer).substr(0, take));
    written += take;
    buffer.erase(0, take);
  }
}

// Collects the pieces in a single string, for callers that want the whole corpus in memory. The
// space is reserved first, so appending does not reallocate; each piece is copied while its view
// is still valid.
std::string SyntheticCorpus(uint64_t seed, size_t size) {
  std::string text;
  text.reserve(size);
  GenerateSyntheticCorpus(seed, size, [&](std::string_view chunk) { text.append(chunk); });
  return text;
}

}  // namespace tessarine::bench
