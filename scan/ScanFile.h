// ScanFileForEmails: one file into an AddressSink. Called on the UI thread by the file scan and
// on the folder worker for every file of a folder scan; never reports an error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Extract.h"

namespace tessarine {

// Told the first bytes of a file (up to kHeadBytes, fewer when the file is shorter) once they are
// read and before they are scanned, so that a caller can tell what the file is without reading it
// again. Told at most once per file; a file that cannot be read may not be told.
using HeadListener = std::function<void(std::string_view head)>;
inline constexpr size_t kHeadBytes = 4096;

// Reads the file (ReadTextFileLines' decoding) and extracts its addresses into the sink. A path
// that names no existing file, or one that cannot be opened, gives nothing. A file without a
// signature is scanned as it lies, one piece of a few MiB at a time, since decoding could not
// change what is found; a signed file is held whole (bytes, then for UTF-16 one decoded text).
// A read error part way through keeps what the pieces before it gave. The context's pump runs
// between pieces, and its stop token ends the scan.
void ScanFileForEmails(const std::string& path, AddressSink& sink, const ExtractContext& context,
                       const HeadListener& onHead = {});

// The same for the file named `name` in the open folder `folderFd` (OpenRegularFileAt): a file
// whose path is longer than the system takes can still be reached one folder at a time. A link
// is followed.
void ScanFileForEmailsAt(int folderFd, const std::string& name, AddressSink& sink,
                         const ExtractContext& context, const HeadListener& onHead = {});

// The same for a regular file already open for reading, from its start; the caller keeps and
// closes the descriptor. Returns 0, or the error of the read that failed: what the file gave
// before that read has reached the sink.
int ScanOpenFileForEmails(int fd, AddressSink& sink, const ExtractContext& context,
                          const HeadListener& onHead = {});

// How large the pieces of a file read on several threads are: a piece and the 64 KiB read past
// it fill one 2 MiB block, which the kernel backs with a huge page, and two threads' blocks keep
// the program within about 12 MB.
inline constexpr size_t kSplitPieceBytes = (size_t(2) << 20) - (size_t(64) << 10);

// ScanOpenFileForEmails on `threads` threads, for one large file: a regular file without a
// signature, larger than two pieces, is cut into pieces of about pieceBytes that end at a line
// end (or, in a line longer than a megabyte, before a byte that no address can hold), so that
// no candidate is cut; the pieces are read and extracted at once, and their addresses reach the
// sink in file order, exactly as from ScanOpenFileForEmails, whose reading anything else gets.
// Only for a sink that wants the addresses alone (FileAddresses::WantsAddressesAlone): places
// and sizes of texts are not split. The descriptor's offset is not used.
int ScanOpenFileForEmailsSplit(int fd, AddressSink& sink, const ExtractContext& context,
                               unsigned threads, size_t pieceBytes = kSplitPieceBytes);

}  // namespace tessarine
