// Reader of pictures (PNG, JPEG, TIFF with every page, BMP, GIF, WebP, PNM): the text that
// recognition finds in each page, in a recognition process of our own
// (read/PictureTextProcess.h). Read only while the read asks for text in pictures
// (ReaderOutput::PictureLanguages); otherwise a picture is what it always was, a file of no kind
// of its own. The pages of a picture with more than one are parts of it named "page 1",
// "page 2"... Any thread may call Read.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/PictureTextProcess.h"
#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakePictureReader();

// Tells, once per run, what a read that got this result must tell: a missing language, or a
// missing recognition program.
void NotePictureTextResult(PictureTextResult result, const std::string& languages);

// The language lists whose data was found missing since the last call, each once per run of the
// program. The window names them in its finish message.
std::vector<std::string> TakeMissingPictureLanguages();

// Whether a missing language, or a missing recognition program, is also told on standard error,
// once per run: the command line's way (the default). The window turns it off.
void SetPictureNoticesOnStandardError(bool on);

}  // namespace tessarine
