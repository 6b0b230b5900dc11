#include "ui/ScanPage.h"

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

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

// Scan and Stop with the progress bar between the path and the results.
QHBoxLayout* ScanRow(QPushButton* scan, QPushButton* stop, QProgressBar* bar) {
  auto* row = new QHBoxLayout;
  scan->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
  stop->setFixedSize(kPaneButtonWidth, kPaneButtonHeight);
  stop->setEnabled(false);
  row->addWidget(scan);
  row->addWidget(stop);
  row->addWidget(bar, 1);
  return row;
}

}  // namespace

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
                   DropTarget drop, const ScanPageServices& services)
    : services_(services), drop_(drop) {
  setObjectName(QString::fromLatin1(name));
  scanButton_ = MakeButton("scanButton", QStringLiteral("Scan"), true);
  stopButton_ = MakeButton("stopButton", QStringLiteral("Stop"));
  progressBar_ = MakeProgressBar(barName);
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
  layout->addLayout(ScanRow(scanButton_, stopButton_, progressBar_));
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

void ScanPage::ShowFinishMessage() const {
  // After the window has started to close, a message would only keep a closed program alive.
  if (!settings().showFinishMessage() || state().closing) return;
  ShowInfoBox(QStringLiteral("Scan finished. %1 email(s) were found.").arg(pane_->LineCount()));
}

}  // namespace tessarine
