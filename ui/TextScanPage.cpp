/*
 * Scans typed text on the UI thread: Scan() copies the text, sets the controls to busy, runs the
 * extraction to its end and sets them back. Stop() can run in the middle of that call, because the
 * extraction pumps the window's events; the two meet only in the shared stop flag.
 */
#include "ui/TextScanPage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "engine/Extract.h"
#include "ui/HandlerGuard.h"
#include "ui/ResultPane.h"
#include "ui/ScanState.h"
#include "ui/UiText.h"

namespace tessarine {

TextScanPage::TextScanPage(const ScanPageServices& services)
    : ScanPage("textScanPage", QStringLiteral("Scan Text progress"),
               QStringLiteral("Addresses found in the text"), QStringLiteral("Scan Text status"),
               DropTarget::None, services) {
  auto* label = new QLabel(QStringLiteral("Insert Text:"));
  textInput_ = new QPlainTextEdit;
  textInput_->setObjectName(QStringLiteral("textInput"));
  textInput_->setLineWrapMode(QPlainTextEdit::NoWrap);
  textInput_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textInput_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textInput_->setAccessibleName(QStringLiteral("Text to scan"));
  textInput_->setTabChangesFocus(true);
  label->setBuddy(textInput_);
  LayOut(
      [&](QVBoxLayout* layout) {
        layout->addWidget(label);
        layout->addWidget(textInput_, 1);
      },
      nullptr);
  guard().Connect(scanButton(), &QPushButton::clicked, this, &TextScanPage::Scan);
  guard().Connect(stopButton(), &QPushButton::clicked, this, &TextScanPage::Stop);
}

void TextScanPage::Scan() {
  // A request left over from an earlier scan would otherwise end this one at once.
  state().stop = false;
  const QString text = textInput_->toPlainText();
  if (TrimText(text).isEmpty()) return;
  SetMarquee(progressBar(), true);
  scanButton()->setEnabled(false);
  // Set before the extraction starts, since the click that ends it arrives while ExtractEmails is
  // still on the stack.
  stopButton()->setEnabled(true);
  pane().ClearBox();
  // The box's own text may change while the scan pumps events; the scan reads this copy.
  const std::string utf8 = text.toStdString();
  ScanStarted(nullptr);
  ExtractEmails(utf8, pane(), state().PageScan());
  ScanEnded();
  pane().RefreshButtons();
  scanButton()->setEnabled(true);
  stopButton()->setEnabled(false);
  SetMarquee(progressBar(), false);
  ShowFinishMessage();
}

void TextScanPage::Stop() {
  // Only raises the flag; the controls are restored by Scan() when its extraction returns.
  state().stop = true;
}

}  // namespace tessarine
