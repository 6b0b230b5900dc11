/*
 * Builds the contexts that scans extract with, lending them the filter and the stop flags by
 * address, so a context must not outlive its ScanState.
 */
#include "ui/ScanState.h"

#include "ui/UiPump.h"

namespace tessarine {

ScanState::ScanState() : tlds(TldLists::Build({}, {})), pump(UiEventPump()) {}

ExtractContext ScanState::PageScan() const {
  ExtractContext context;
  context.tlds = tlds;
  context.exclude = &exclude;
  context.stop = StopToken(&closing, &stop);
  context.pump = pump;
  return context;
}

ExtractContext ScanState::FolderScan() const {
  ExtractContext context = PageScan();
  context.stop = StopToken(&closing, &stop, &folderStop);
  return context;
}

}  // namespace tessarine
