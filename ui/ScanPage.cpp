#include "ui/ScanPage.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>
#include <string>
#include <vector>

#include "read/PictureReader.h"
#include "scan/ScanProgress.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultBox.h"
#include "ui/ResultPane.h"
#include "ui/ScanState.h"
#include "ui/SettingsPage.h"

namespace tessarine {

namespace {

constexpr int kPaneButtonWidth = 115;
constexpr int kPaneButtonHeight = 25;

ResultBox* MakeResultBox(const QString& accessibleName) {
  auto* box = new ResultBox;
  box->setObjectName(QStringLiteral("resultBox"));
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setAccessibleName(accessibleName);
  return box;
}

QProgressBar* MakeProgressBar(const QString& accessibleName) {
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("progressBar"));
  bar->setAccessibleName(accessibleName);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

// A row of the four result-pane buttons, left to right.
QHBoxLayout* PaneButtons(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* button : buttons) {
    button->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
    button->setEnabled(false);
    row->addWidget(button);
  }
  row->addStretch();
  return row;
}

// Scan and Stop with the progress bar between the path and the results, the status line under
// them, as wide as the page.
QGridLayout* ScanRow(QPushButton* scan, QPushButton* stop, QProgressBar* bar, QLabel* status) {
  auto* row = new QGridLayout;
  row->setVerticalSpacing(2);
  scan->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
  stop->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
  stop->setEnabled(false);
  row->addWidget(scan, 0, 0);
  row->addWidget(stop, 0, 1);
  row->addWidget(bar, 0, 2);
  row->addWidget(status, 1, 0, 1, 3);
  row->setColumnStretch(2, 1);
  return row;
}

// The status line is read this often while a scan runs: often enough to look live, rarely
// enough to cost nothing next to the scan.
constexpr int kStatusIntervalMs = 100;

QString Counted(quint64 count, const QString& one, const QString& many) {
  return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString DocumentsAsTextHint(quint64 files) {
  // The option's caption as the Settings page shows it.
  const QString option = QStringLiteral("\"Look inside documents, mail and archives\"");
  if (files == 1) {
    return QStringLiteral(
               "1 file was a document, mail or archive, read as plain text: tick %1 in "
               "Settings")
        .arg(option);
  }
  return QStringLiteral(
             "%1 files were documents, mail or archives, read as plain text: tick %2 in Settings")
      .arg(files)
      .arg(option);
}

}  // namespace

// One line of plain text whose height is fixed and whose width follows the layout, never the
// text: a text wider than the line is shortened in the middle, so that neither the window nor the
// line moves as the text changes. Screen readers get the whole text as its description.
class ScanPage::StatusLine : public QLabel {
 public:
  StatusLine() {
    setObjectName(QStringLiteral("statusLine"));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);
    FixHeight();
  }

  // mode: where a text too wide for the line loses its middle part, or its beginning.
  void SetWholeText(const QString& text, Qt::TextElideMode mode) {
    if (text == whole_ && mode == mode_) return;
    whole_ = text;
    mode_ = mode;
    setAccessibleDescription(text);
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
      FixHeight();
      Elide();
    }
  }

 private:
  void FixHeight() { setFixedHeight(fontMetrics().height() + 2); }
  void Elide() {
    const int room = contentsRect().width();
    setText(fontMetrics().elidedText(whole_, mode_, room));
  }

  QString whole_;
  Qt::TextElideMode mode_ = Qt::ElideMiddle;
};

QPushButton* MakeButton(const char* name, const QString& caption, bool bold) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  if (bold) {
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
  }
  return button;
}

QHBoxLayout* PathRow(QLineEdit* path, QPushButton* browse) {
  auto* row = new QHBoxLayout;
  row->addWidget(path, 1);
  row->addWidget(browse);
  return row;
}

ScanPage::ScanPage(const char* name, const QString& barName, const QString& boxName,
                   const QString& statusName, DropTarget drop, const ScanPageServices& services)
    : services_(services), drop_(drop) {
  setObjectName(QString::fromLatin1(name));
  scanButton_ = MakeButton("scanButton", QStringLiteral("Scan"), true);
  stopButton_ = MakeButton("stopButton", QStringLiteral("Stop"));
  progressBar_ = MakeProgressBar(barName);
  statusLine_ = new StatusLine;
  statusLine_->setAccessibleName(statusName);
  statusTimer_ = new QTimer(this);
  statusTimer_->setInterval(kStatusIntervalMs);
  connect(statusTimer_, &QTimer::timeout, this, &ScanPage::RefreshStatus);
  resultBox_ = MakeResultBox(boxName);
  selectAllButton_ = MakeButton("selectAllButton", QStringLiteral("Select All"));
  exportButton_ = MakeButton("exportButton", QStringLiteral("Export"));
  clipboardButton_ = MakeButton("clipboardButton", QStringLiteral("Clipboard"));
  clearButton_ = MakeButton("clearButton", QStringLiteral("Clear"));
  pane_ =
      std::make_unique<ResultPane>(resultBox_, selectAllButton_, exportButton_, clipboardButton_,
                                   clearButton_, services.exportDialog, services.exports);
  ResultPane* pane = pane_.get();
  HandlerGuard& handlers = guard();
  handlers.Connect(selectAllButton_, &QPushButton::clicked, this,
                   [pane] { pane->ToggleSelectAll(); });
  // The export dialog belongs to the window, where the page's parent chain ends.
  handlers.Connect(exportButton_, &QPushButton::clicked, this,
                   [this, pane] { pane->Export(window()); });
  handlers.Connect(clipboardButton_, &QPushButton::clicked, this,
                   [pane] { pane->CopyToClipboard(); });
  handlers.Connect(clearButton_, &QPushButton::clicked, this, [pane] { pane->Clear(); });
}

ScanPage::~ScanPage() = default;

void ScanPage::LayOut(const std::function<void(QVBoxLayout*)>& addInput, QLineEdit* pathEdit) {
  pathEdit_ = pathEdit;
  auto* layout = new QVBoxLayout(this);
  addInput(layout);
  layout->addLayout(ScanRow(scanButton_, stopButton_, progressBar_, statusLine_));
  layout->addWidget(resultBox_, 1);
  layout->addLayout(PaneButtons({selectAllButton_, exportButton_, clipboardButton_, clearButton_}));
}

void ScanPage::TakeDroppedPath(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() && !info.isDir()) {
    if (drop_ == DropTarget::File) pathEdit_->setText(path);
    if (drop_ == DropTarget::FileOrFolder) {
      pathEdit_->setText(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
    }
  } else if (info.isDir() && drop_ == DropTarget::FileOrFolder) {
    pathEdit_->setText(path);
  }
}

void ScanPage::Shown() {
  pane_->Shown();
}

QLabel* ScanPage::statusLine() const {
  return statusLine_;
}

void ScanPage::SetStatusCounts(const QString& one, const QString& many) {
  countOne_ = one;
  countMany_ = many;
}

void ScanPage::ScanStarted(const ScanProgress* progress) {
  progress_ = progress;
  RefreshStatus();
  statusTimer_->start();
}

void ScanPage::ScanEnded() {
  statusTimer_->stop();
  const quint64 documents = progress_ ? progress_->Read().documentsAsText : 0;
  progress_ = nullptr;
  // Too long for a narrow window, the hint keeps its end, which names the option.
  statusLine_->SetWholeText(documents > 0 ? DocumentsAsTextHint(documents) : QString(),
                            Qt::ElideLeft);
}

void ScanPage::RefreshStatus() {
  QStringList parts;
  ScanProgress::Snapshot snapshot;
  if (progress_) snapshot = progress_->Read();
  if (progress_ && !countOne_.isEmpty()) {
    parts << Counted(snapshot.filesDone, countOne_, countMany_) + QStringLiteral(" read");
  }
  parts << Counted(static_cast<quint64>(pane_->LineCount()), QStringLiteral("address"),
                   QStringLiteral("addresses")) +
               QStringLiteral(" found");
  if (!snapshot.reading.empty()) {
    parts << QStringLiteral("reading ") +
                 QFile::decodeName(QByteArray::fromStdString(snapshot.reading));
  }
  // The counts at the start and the end of the path, the file's name, stay in view.
  statusLine_->SetWholeText(parts.join(QStringLiteral(", ")), Qt::ElideMiddle);
}

void ScanPage::ShowFinishMessage() const {
  const std::vector<std::string> missing = TakeMissingPictureLanguages();
  // After the window has started to close, a message would only keep a closed program alive.
  if (!settings().showFinishMessage() || state().closing) return;
  QString message =
      QStringLiteral("Scan finished. %1 email(s) were found.").arg(pane_->LineCount());
  for (const std::string& languages : missing) {
    message += QStringLiteral(
                   "\nText in pictures could not be read in \"%1\": its language data "
                   "is missing.")
                   .arg(QString::fromStdString(languages));
  }
  ShowInfoBox(message);
}

ExtractContext ScanPage::ForScan(ExtractContext context) const {
  // The window reads English; the command line takes other languages.
  if (settings().readPictures()) context.pictureLanguages = "eng";
  return context;
}

}  // namespace tessarine
