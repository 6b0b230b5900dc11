// PDF documents written byte by byte for the tests of the PDF reader and of the read layer:
// small, correct, and with only what a test asks for. Test thread only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tessarine::testing {

struct PdfPage {
  std::string text;                // one line of Helvetica text
  std::vector<std::string> links;  // URI actions of link annotations
  // Entries of the page's annotation array as written, after the links' (a dictionary, or a
  // reference to one of MakePdf's extraObjects).
  std::vector<std::string> annotations = {};
  // When given, the page's content stream as written instead of the line of text, and the
  // entries of its dictionary beyond /Length (a /Filter).
  std::string rawContent = {};
  std::string contentEntries = {};
  std::string mediaBox = "0 0 612 792";
};

inline std::string PdfEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// A small, correct PDF: catalog, page tree, per page a content stream and its annotations,
// one standard font, a cross-reference table with the real offsets. trailerExtra goes into the
// trailer; extraObjects are numbered after the others (for one page without links, from 6).
inline std::string MakePdf(const std::vector<PdfPage>& pages, const std::string& trailerExtra = "",
                           const std::vector<std::string>& extraObjects = {}) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("");  // page tree, once the pages are numbered
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (const PdfPage& page : pages) {
    const std::string content = page.rawContent.empty()
                                    ? "BT /F1 12 Tf 72 720 Td (" + PdfEscape(page.text) + ") Tj ET"
                                    : page.rawContent;
    objects.push_back("<< /Length " + std::to_string(content.size()) + " " + page.contentEntries +
                      " >>\nstream\n" + content + "\nendstream");
    const size_t contentNumber = objects.size();
    std::string annots;
    for (const std::string& link : page.links) {
      objects.push_back(
          "<< /Type /Annot /Subtype /Link /Rect [72 600 300 620] /Border [0 0 0]"
          " /A << /S /URI /URI (" +
          PdfEscape(link) + ") >> >>");
      annots += std::to_string(objects.size()) + " 0 R ";
    }
    for (const std::string& annotation : page.annotations) annots += annotation + " ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox + "] /Contents " +
                      std::to_string(contentNumber) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" + annots + "] >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  for (const std::string& extra : extraObjects) objects.push_back(extra);

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
         trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace tessarine::testing
