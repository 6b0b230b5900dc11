#include "read/PdfReader.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>
#include <limits>
#include <string>

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
#include <QtPdf/QPdfLinkModel>
#else
// Qt 6.4 and 6.5 build and export QPdfLinkModel, the one interface of QtPdf to a page's links,
// but install its header only among the private ones, which Debian does not package. This is
// its declaration as those versions export it, data member included so that objects of it
// have the library's size; the destructor comes first so that the vtable stays the library's.
// Only exported functions are called, and roles are looked up by name, which those versions
// number differently.
QT_BEGIN_NAMESPACE
class Q_PDF_EXPORT QPdfLinkModel : public QAbstractListModel {
 public:
  ~QPdfLinkModel() override;
  explicit QPdfLinkModel(QObject* parent = nullptr);
  QHash<int, QByteArray> roleNames() const override;
  int rowCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void setDocument(QPdfDocument* document);
  void setPage(int page);

 private:
  QHash<int, QByteArray> m_roleNames;
};
QT_END_NAMESPACE
#endif

namespace tessarine {
namespace {

bool Holds(std::string_view bytes, std::string_view token) {
  return bytes.find(token) != std::string_view::npos;
}

// A link to a URL is an action dictionary with the key /URI, written in clear or inside a
// compressed object stream. Without either in the file, asking for each page's links (which
// loads and lays out the page a second time) can find no URL, only the web addresses spelled
// out in the text, which the text itself holds.
bool MayHoldUrlLinks(std::string_view bytes) {
  return Holds(bytes, "/URI") || Holds(bytes, "/ObjStm");
}

class PdfReader final : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<qsizetype>::max())) return;
    // QtPdf starts the PDF engine with its first document and shuts it down with its last, and
    // starting means listing every system font: about 20 ms, paid per file were documents read
    // one after another. One document that lives as long as the process keeps it started (never
    // deleted: it would outlive Qt's own globals at exit, and the process's end releases it).
    static const QPdfDocument* const keepEngineStarted = new QPdfDocument();
    (void)keepEngineStarted;
    // The document is read where it lies: no copy.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    if (!device.open(QIODevice::ReadOnly)) return;
    QPdfDocument document;
    document.load(&device);
    // A damaged document can fail to load as a whole (its first pages incomplete) and still
    // have pages that read.
    const int pages = document.pageCount();
    if (pages <= 0) return;
    QPdfLinkModel links;
    const int urlRole = MayHoldUrlLinks(bytes) ? links.roleNames().key("url", -1) : -1;
    if (urlRole >= 0) links.setDocument(&document);
    for (int page = 0; page < pages; ++page) {
      if (out.Stopped()) return;
      const QByteArray text = document.getAllText(page).text().toUtf8();
      if (!text.isEmpty()) out.Text(std::string_view(text.constData(), text.size()));
      if (urlRole < 0) continue;
      if (page > 0) links.setPage(page);
      std::string targets;
      const int count = links.rowCount(QModelIndex());
      for (int row = 0; row < count; ++row) {
        const QUrl url = links.data(links.index(row), urlRole).toUrl();
        if (url.isEmpty()) continue;
        targets += QUrl::fromPercentEncoding(url.toEncoded()).toStdString();
        targets.push_back('\n');
      }
      if (!targets.empty()) out.Text(targets);
    }
  }
};

}  // namespace

std::unique_ptr<Reader> MakePdfReader() {
  return std::make_unique<PdfReader>();
}

}  // namespace tessarine
