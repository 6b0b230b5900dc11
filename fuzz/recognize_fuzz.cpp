// Fuzz target: recognition of what a file is, from its first bytes and its name. The first byte
// of the input picks the name (its extension is the hint), the rest are the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzOutput.h"
#include "read/Recognize.h"

// Turns one input into a pair of file name and content, asks for the kind of that pair, and passes
// the kind's name on. No expected kind is checked, so any answer passes and only a crash or a
// sanitizer report makes an input fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  // The position in this list is part of what a saved input means. With 31 names, a first byte of
  // 39 gives index 8, "a.zip"; one more name, even at the end, makes it 39 % 32 = 7, "a.xhtml".
  static constexpr std::string_view kNames[] = {"",
                                                "file",
                                                "a.txt",
                                                "a.eml",
                                                "a.mbox",
                                                "a.html",
                                                "a.htm",
                                                "a.xhtml",
                                                "a.zip",
                                                "a.tar",
                                                "a.tgz",
                                                "a.gz",
                                                "a.bz2",
                                                "a.xz",
                                                "a.zst",
                                                "a.7z",
                                                "a.docx",
                                                "a.xlsx",
                                                "a.pptx",
                                                "a.odt",
                                                "a.ods",
                                                "a.odp",
                                                "a.epub",
                                                "a.pdf",
                                                "a.msg",
                                                "a.DOCX",
                                                "a.b.c",
                                                "dir/a.html",
                                                "x.tar.gz!",
                                                "https://example.com/page",
                                                "https://example.com/a.pdf?x=1"};
  // Without a first byte there is no name to pick, and size - 1 below would wrap round to a huge
  // length.
  if (size == 0) return 0;
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  // A one-byte input is still run, as an empty file under the chosen name.
  const DocumentKind kind = RecognizeDocument(name, fuzzing::AsBytes(data + 1, size - 1));
  fuzzing::Touch(KindName(kind));
  return 0;
}
