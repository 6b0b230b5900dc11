#include "ui/ScanPage.h"

#include <QFont>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "ui/ResultBox.h"
#include "ui/ResultPane.h"

namespace tessarine {

namespace {

constexpr int kPaneButtonWidth = 115;
constexpr int kPaneButtonHeight = 25;

ResultBox* MakeResultBox(const char* name, const QString& accessibleName) {
  auto* box = new ResultBox;
  box->setObjectName(QString::fromLatin1(name));
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setAccessibleName(accessibleName);
  return box;
}

QProgressBar* MakeProgressBar(const char* name, const QString& accessibleName) {
  auto* bar = new QProgressBar;
  bar->setObjectName(QString::fromLatin1(name));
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

ScanPage BuildScanPage(const ScanPageNames& names,
                       const std::function<void(QVBoxLayout*)>& addInput, QLineEdit* path,
                       QFileDialog** saveDialog, ExportWriter* exports) {
  ScanPage page;
  page.sheet = new QWidget;
  page.sheet->setObjectName(QString::fromLatin1(names.sheet));
  page.path = path;
  page.drop = names.drop;
  page.scan = MakeButton(names.scan, QStringLiteral("Scan"), true);
  page.stop = MakeButton(names.stop, QStringLiteral("Stop"));
  page.bar = MakeProgressBar(names.bar, names.barAccessibleName);
  page.box = MakeResultBox(names.box, names.boxAccessibleName);
  page.selectAll = MakeButton(names.selectAll, QStringLiteral("Select All"));
  page.exportButton = MakeButton(names.exportButton, QStringLiteral("Export"));
  page.clipboard = MakeButton(names.clipboard, QStringLiteral("Clipboard"));
  page.clear = MakeButton(names.clear, QStringLiteral("Clear"));
  auto* layout = new QVBoxLayout(page.sheet);
  addInput(layout);
  layout->addLayout(ScanRow(page.scan, page.stop, page.bar));
  layout->addWidget(page.box, 1);
  layout->addLayout(PaneButtons({page.selectAll, page.exportButton, page.clipboard, page.clear}));
  page.pane = std::make_unique<ResultPane>(page.box, page.selectAll, page.exportButton,
                                           page.clipboard, page.clear, saveDialog, exports);
  return page;
}

void ConnectPaneButtons(ScanPage& page, QWidget* owner, const HandlerGuard& guard) {
  ResultPane* pane = page.pane.get();
  QObject::connect(page.selectAll, &QPushButton::clicked, owner,
                   [guard, pane] { guard([&] { pane->SelectAllClick(); }); });
  QObject::connect(page.exportButton, &QPushButton::clicked, owner,
                   [guard, pane, owner] { guard([&] { pane->ExportClick(owner); }); });
  QObject::connect(page.clipboard, &QPushButton::clicked, owner,
                   [guard, pane] { guard([&] { pane->ClipboardClick(); }); });
  QObject::connect(page.clear, &QPushButton::clicked, owner,
                   [guard, pane] { guard([&] { pane->ClearClick(); }); });
}

}  // namespace tessarine
