// Readers of the zipped office formats, one per family: each looks at the member names inside
// the container, so one reader serves every kind of its family (a text document, a sheet, a
// presentation, their templates and macro-enabled variants). Texts come out in reading order
// within a part, runs joined inside a paragraph or cell, paragraphs and cells separated by line
// breaks; link targets (mailto: included, percent escapes decoded) as lines of their own.
// Embedded files (an XLSX inside a DOCX) go back to the caller through ReaderOutput::File.
// Stateless: any thread may call Read, each with its own output.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

// Office Open XML: DOCX, XLSX, PPTX (and DOCM, DOTX, XLSM, XLTX, PPTM, POTX, PPSX...).
//  - word: word/document.xml, then headers, footers, foot- and endnotes, comments, as stored;
//    field codes (HYPERLINK "mailto:...") are read with the text;
//  - sheets: xl/sharedStrings.xml, inline strings of xl/worksheets/sheetN.xml, comments;
//  - slides: ppt/slides/slideN.xml by N, then the speaker notes by N;
//  - every *.rels part: the targets of external relationships (hyperlinks);
//  - docProps/core.xml and app.xml: author, company and the like.
std::unique_ptr<Reader> MakeOoxmlReader();

// OpenDocument: ODT, ODS, ODP, ODG (and their templates): content.xml (text:span joined inside
// text:p and text:h, text:a and draw:a targets), styles.xml (headers, footers), meta.xml, and
// the content of embedded objects (Object N/content.xml).
std::unique_ptr<Reader> MakeOpenDocumentReader();

}  // namespace tessarine
