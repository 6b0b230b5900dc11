// Writes the folder benchmark's tree: about 20,000 files in some 1,200 folders up to four levels
// deep, mixed sizes from 100 bytes to 45 MB, text cut from the synthetic corpus (prose, code,
// logs and mail with addresses) and binary data with and without zero bytes, some of it with
// addresses in it. Every file is at most 48 MB and no name starts with "." so that the folder
// scan with its default options reads exactly what ripgrep reads. Deterministic: the same bytes
// and names on every machine.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SplitMix.h"
#include "bench/SyntheticCorpus.h"

namespace {

// For the plan and the binary bytes; the text has its own source in the corpus.
using Random = tessarine::bench::SplitMix;

enum class Kind { Text, BinaryWithZeros, BinaryWithoutZeros };

struct Planned {
  Kind kind;
  size_t size;
  std::string path;  // relative to the tree's root
};

constexpr uint64_t kSeed = 0xF01DE2B3E7C4ULL;
constexpr int kSmallText = 19000;
constexpr int kBinary = 1000;
constexpr size_t kHugeText = 45000000;
constexpr size_t kHugeBinary = 40000000;

std::vector<Planned> Plan() {
  Random random(kSeed);
  std::vector<Planned> plan;
  for (int i = 0; i < kSmallText; ++i)
    plan.push_back({Kind::Text, random.LogUniform(100, 65536), {}});
  for (int i = 0; i < kBinary; ++i) {
    plan.push_back({i % 2 ? Kind::BinaryWithZeros : Kind::BinaryWithoutZeros,
                    random.LogUniform(1024, 1 << 20),
                    {}});
  }
  for (int i = 0; i < 3; ++i) plan.push_back({Kind::Text, kHugeText, {}});
  plan.push_back({Kind::BinaryWithZeros, kHugeBinary, {}});
  plan.push_back({Kind::BinaryWithoutZeros, kHugeBinary, {}});
  // Shuffle (Fisher-Yates), so kinds and sizes mix in every folder.
  for (size_t i = plan.size() - 1; i > 0; --i) {
    std::swap(plan[i], plan[random.Below(static_cast<uint32_t>(i + 1))]);
  }
  const char* const textExt[] = {".txt", ".log", ".eml", ".c", ".html", ".md", "", ".csv"};
  const char* const binExt[] = {".bin", ".o", ".db", ".png"};
  char name[64];
  for (size_t i = 0; i < plan.size(); ++i) {
    std::string path;
    std::snprintf(name, sizeof name, "d%02u/", random.Below(20));
    path += name;
    if (random.Below(10) < 8) {
      std::snprintf(name, sizeof name, "s%u/", random.Below(10));
      path += name;
      if (random.Below(10) < 6) {
        std::snprintf(name, sizeof name, "T%u/", random.Below(5));
        path += name;
      }
    }
    const char* ext =
        plan[i].kind == Kind::Text ? textExt[random.Below(8)] : binExt[random.Below(4)];
    std::snprintf(name, sizeof name, "%c%05zu%s", "fFgG"[random.Below(4)], i, ext);
    plan[i].path = path + name;
  }
  return plan;
}

void Write(const std::string& root, const std::string& relative, const std::string& bytes) {
  const std::string path = root + "/" + relative;
  for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make-folder-tree: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string Binary(Random& random, size_t size, bool zeros, size_t index) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t r = random.Next();
    for (size_t k = 0; k < 8 && i + k < size; ++k, r >>= 8) {
      const auto b = static_cast<unsigned char>(r);
      bytes[i + k] = static_cast<char>(zeros || b ? b : 1);
    }
  }
  // Strings inside binaries: now and then an address between the noise.
  for (size_t at = 4096; at + 64 < size; at += 65536) {
    const std::string text = " support" + std::to_string(index % 97) + "@vendor" +
                             std::to_string(at % 13) + ".example.com ";
    bytes.replace(at, text.size(), text);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-folder-tree DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  const std::vector<Planned> plan = Plan();
  size_t textTotal = 0;
  for (const auto& p : plan) textTotal += p.kind == Kind::Text ? p.size : 0;

  // The text files are consecutive cuts of one corpus, each ended at a line end.
  std::vector<const Planned*> texts;
  for (const auto& p : plan) {
    if (p.kind == Kind::Text) texts.push_back(&p);
  }
  size_t next = 0;
  std::string pending;
  tessarine::bench::GenerateSyntheticCorpus(
      tessarine::bench::kDefaultCorpusSeed, textTotal + textTotal / 16 + (16 << 20),
      [&](std::string_view chunk) {
        pending.append(chunk);
        while (next < texts.size() && pending.size() > texts[next]->size) {
          size_t cut = pending.find('\n', texts[next]->size - 1);
          if (cut == std::string::npos) break;
          Write(root, texts[next]->path, pending.substr(0, cut + 1));
          pending.erase(0, cut + 1);
          ++next;
        }
      });
  if (next != texts.size()) {
    std::fprintf(stderr, "make-folder-tree: the corpus ran out after %zu text files\n", next);
    return 1;
  }
  Random random(kSeed ^ 0xB1);
  size_t index = 0, binaryTotal = 0;
  for (const auto& p : plan) {
    ++index;
    if (p.kind == Kind::Text) continue;
    Write(root, p.path, Binary(random, p.size, p.kind == Kind::BinaryWithZeros, index));
    binaryTotal += p.size;
  }
  std::printf("%zu files, about %zu MB of text and %zu MB of binary data\n", plan.size(),
              textTotal / 1000000, binaryTotal / 1000000);
  return 0;
}
