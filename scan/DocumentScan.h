// The scan sources' way into the read layer, used only while "Look inside documents, mail and
// archives" is on: a file or a fetched page is recognised by its content and read as what it
// is, and every text it holds goes through the one extraction, in the order it stands. What has
// no reader of its own takes exactly the path it takes with the option off. Called on the UI
// thread (Scan File, Scan URLs) and on the folder worker; nothing is shared between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Extract.h"

namespace tessarine {

// Told the nested path of each text (such as "bundle.zip!inner/letter.eml!people.csv") before
// its addresses reach the sink, so that a caller can say where each address was found.
using SourceListener = std::function<void(std::string_view source)>;

// ScanFileForEmails for a file that may be a document. A file that has no reader of its own
// (plain text, pictures, audio, video) is handed to ScanFileForEmails' reading unchanged, so that
// it is streamed as before and never loaded whole. Any other binary file of no kind of its own is
// streamed too, for its runs of printable text (read/BinaryReader.h), a piece at a time. Any
// other is read whole; files nested in it that are larger than sizeLimitBytes (0: no limit) are
// skipped. The context's stop token ends it between parts and between candidates, and its pump
// runs between them. The path is also the first part of every source path.
void ScanDocumentForEmails(const std::string& path, AddressSink& sink,
                           const ExtractContext& context, uint64_t sizeLimitBytes,
                           const SourceListener& onSource = {});

// The same for the file named `name` in the open folder `folderFd` (as ScanFileForEmailsAt),
// shown as displayPath in source paths.
void ScanDocumentForEmailsAt(int folderFd, const std::string& name, const std::string& displayPath,
                             AddressSink& sink, const ExtractContext& context,
                             uint64_t sizeLimitBytes, const SourceListener& onSource = {});

// The same for a regular file already open for reading, at its start; the caller keeps and
// closes the descriptor. Returns 0, or the error of a read that failed (as
// ScanOpenFileForEmails).
int ScanOpenDocumentForEmails(int fd, const std::string& displayPath, AddressSink& sink,
                              const ExtractContext& context, uint64_t sizeLimitBytes,
                              const SourceListener& onSource = {});

// True when the first bytes of a file (kHeadBytes of them suffice) show a document, mail or
// archive, whose addresses reading it as plain text misses in part or whole. HTML, vCard and
// iCalendar do not count: as text, they give their addresses all the same but for those spelt
// with character references or escapes.
// Only the read layer's own checks of the first bytes are made, never libmagic: a kind that only
// libmagic could tell counts as text. name is the file's name or path, for the kinds that its
// extension decides. Any thread.
bool LooksLikeDocument(std::string_view name, std::string_view head);

// The extraction of one fetched page, given its body as received (not trimmed). A page that
// has no reader of its own is trimmed and extracted exactly as with the option off; any other
// (HTML, an archive, a PDF...) is read as what it is, its source path starting with the URL.
void ExtractPageEmails(std::string_view url, std::string_view body, AddressSink& sink,
                       const ExtractContext& context, const SourceListener& onSource = {});

}  // namespace tessarine
