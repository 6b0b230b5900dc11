// Writes a tree whose folder scan finds millions of distinct addresses, for the window's scale
// benchmark. Every line holds two addresses between some words; each distinct address occurs
// twice, once in the first half of its appearances and once in a shuffled second pass, so half
// of what the scan finds are repeats that the duplicate test drops. Deterministic.
//
//   make-address-tree DIR FILES LINES
//
// FILES files of LINES / FILES lines each, 2 x LINES addresses in all, LINES of them distinct.
// The two trees of the benchmark are 20 files of 2,000,000 lines (2 M distinct) and 32 files of
// 6,000,000 lines (6 M distinct).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/SplitMix.h"

namespace {

constexpr uint64_t kSeed = 0xADD2E55E5ULL;

const char* const kFirst[] = {"anna",  "ben",   "carla", "dirk", "eva",  "finn",  "greta",
                              "hugo",  "ida",   "jonas", "kim",  "lena", "max",   "nora",
                              "otto",  "paula", "rico",  "sara", "tom",  "ute",   "vera",
                              "willi", "xenia", "yusuf", "zoe",  "info", "sales", "admin"};
const char* const kLast[] = {"mueller", "schmidt", "schneider", "fischer",  "weber", "meyer",
                             "wagner",  "becker",  "schulz",    "hoffmann", "koch",  "richter",
                             "klein",   "wolf",    "neumann",   "schwarz",  "braun", "zimmermann"};
const char* const kDomain[] = {"example.com", "mail.example.org",   "corp.example.net",
                               "example.de",  "post.example.co.uk", "lists.example.info",
                               "example.io",  "shop.example.biz",   "uni.example.edu",
                               "example.fr",  "news.example.com",   "example.nl"};
const char* const kWords[] = {"From:", "To:",  "Cc:",  "contact", "reply",  "sent by",
                              "owner", "user", "seen", "via",     "bounce", "forward"};

// The address numbered n: the same n always gives the same address, different n different ones.
std::string Address(uint64_t n) {
  tessarine::bench::SplitMix random(kSeed ^ (n * 0x9E3779B97F4A7C15ULL));
  std::string address = random.Pick(kFirst);
  address += random.Percent(50) ? '.' : '_';
  address += random.Pick(kLast);
  address += std::to_string(n);
  address += '@';
  address += random.Pick(kDomain);
  return address;
}

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make-address-tree DIR FILES LINES\n");
    return 2;
  }
  const std::string root = argv[1];
  const uint64_t files = std::strtoull(argv[2], nullptr, 10);
  const uint64_t lines = std::strtoull(argv[3], nullptr, 10);
  if (files == 0 || lines < files) return 2;
  ::mkdir(root.c_str(), 0755);
  // The second address of line i is the address numbered (i * step + 7) mod lines, a
  // permutation of the first ones when step and lines have no common factor.
  uint64_t step = 7919;
  while (Gcd(step, lines) != 1) step += 2;
  tessarine::bench::SplitMix words(kSeed);
  uint64_t line = 0, bytes = 0;
  for (uint64_t f = 0; f < files; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "/part%03llu.txt", static_cast<unsigned long long>(f));
    const std::string path = root + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "make-address-tree: cannot write %s\n", path.c_str());
      return 1;
    }
    const uint64_t end = lines * (f + 1) / files;
    std::string text;
    for (; line < end; ++line) {
      text += words.Pick(kWords);
      text += ' ';
      text += Address(line);
      text += ", ";
      text += words.Pick(kWords);
      text += ' ';
      text += Address((line * step + 7) % lines);
      text += '\n';
      if (text.size() > (1 << 20)) {
        bytes += std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
      }
    }
    bytes += std::fwrite(text.data(), 1, text.size(), out);
    if (std::fclose(out) != 0) return 1;
  }
  std::printf("%llu files, %llu lines, %llu distinct addresses, %llu bytes\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(lines),
              static_cast<unsigned long long>(lines), static_cast<unsigned long long>(bytes));
  return 0;
}
