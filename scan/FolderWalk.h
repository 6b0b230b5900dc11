// The folder walk: which files of a folder tree a folder scan reads, and in which order (each
// folder's files in name order, then its sub-folders depth first), with the mask and the
// hidden, system and size rules; ScanFolderTree hands each such file to ScanFileForEmails,
// reading the files on a pool of its own threads while the calling thread walks and hands the
// addresses on in walk order. It knows nothing of where the addresses go. Any thread; the
// window's worker and tessarine-cli both call it, so they walk the same files in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Extract.h"

namespace tessarine {

class ScanProgress;

inline constexpr uint64_t kMebibyte = 1048576;

// What the Scan command hands to the worker, copied by value: the worker reads nothing else.
struct FolderScanOptions {
  // The folder to walk, already trimmed. Walked whatever its own name or attributes.
  std::string folder;
  // Which file names are scanned: "*" any run, "?" any one character, letter case ignored;
  // "*.*" matches every name. Sub-folders are entered whatever the mask.
  std::string mask = "*.*";
  // Walk the sub-folders too. Hidden sub-folders and links to folders are never entered.
  bool recursive = true;
  // Skip files larger than sizeLimitBytes; a file of exactly the limit is scanned.
  bool skipBigFiles = true;
  uint64_t sizeLimitBytes = 50 * kMebibyte;
  // Skip files whose name starts with ".".
  bool skipHidden = true;
  // Skip entries that are neither regular files nor folders (FIFOs, sockets, devices). Such an
  // entry is never opened either way: it holds no text to read.
  bool skipSystem = true;
  // Look inside documents, mail and archives: each file is read as what it is, and files nested
  // in it are held to sizeLimitBytes while skipBigFiles is set. Off by default.
  bool readDocuments = false;
  // The lists, the exclusion filter and the stop token that the scan extracts with. The token
  // is read before every file and every sub-folder too, and ends the whole walk. The pump runs
  // only when the walk runs on the pump's own thread.
  ExtractContext context;
  // Threads that read and extract the files, documents included; 0 means one per core. With 1
  // the walking thread reads every file itself. Whatever the number, the sink sees the same
  // addresses in the same order: the walk's order, each file's addresses in the order found.
  unsigned threads = 0;
  // Watches the walk, for tests that must act at a known point: called on the walking thread
  // with the path of each file that the walk is about to scan, before its last stop check. With
  // several threads, every file before it has then been read and handed to the sink, as with
  // one. Empty in the program.
  std::function<void(const std::string& path)> fileReached;
  // Told of each file read, of the file or nested member being read and of files that were
  // documents read as text; nullptr: nothing is told. Shared, so that a walk left running after
  // its owner has gone (the window closing) writes to one that still exists.
  std::shared_ptr<ScanProgress> progress;
};

// One per core, as far as the system tells; at least 1.
unsigned DefaultScanThreads();

// How much one worker of a pool reads in turn: a batch of files ends at `bytes` (as the files
// are) or at `files`. The folder walk and tessarine-cli's list of paths both batch so.
struct BatchLimits {
  uint64_t bytes;
  size_t files;
};
BatchLimits PoolBatchLimits(bool readDocuments);

// True when the path names an existing folder, or a link that leads to one.
bool FolderExists(const std::string& path);

// True when the file name matches the folder scan's mask: "*" matches any run of characters,
// "?" any one character (UTF-8), ASCII letters match either case, "*.*" matches every name.
// Linear in name length times mask length. Any thread.
bool FileMaskMatches(std::string_view name, std::string_view mask);

// Walks options.folder and hands every file that passes the mask and the skip rules to
// ScanFileForEmails with the sink and options.context. With more than one
// thread, the walk stays on the calling thread (it defines the order) and hands out the files in
// batches of one folder's consecutive files; workers read each batch into a list of its own, and
// the calling thread hands those lists to the sink in walk order, making with the sink the very
// calls one thread would make. What reaches the sink after a stop request is always what a single
// thread would have given up to some point of its walk: the point where the hand-over stood when
// it saw the stop while handing on a file's addresses; else (the usual case: it waits for the
// oldest file still being read) the point where the reading of that file stopped, so that the
// addresses found in it and in every file before it reach the sink, and none of the later files
// that other threads may have read already. Batches read ahead
// of the oldest one still being read are bounded in number and in bytes of addresses waiting.
// Each folder's own files come first, in name order (ASCII letters without case, then bytes), then
// its sub-folders one by one, each walked completely before the next. The context's stop token
// is read before every file and every sub-folder, and ends the whole walk. A folder
// that cannot be listed, a file that vanishes or cannot be read, contributes nothing; the walk goes
// on. Depth is no limit: each folder and file is opened from its parent folder's descriptor, so a
// path may grow past the system's longest, and only a few folders are held open at a time. Any
// thread; the sink is used on the calling thread only. An exception from a worker (out of memory)
// ends the walk and comes out of the call, after every worker has ended.
void ScanFolderTree(const FolderScanOptions& options, AddressSink& sink);

// The files that ScanFolderTree would scan, in its order: calls visit(path, size) with each
// file's path as the scan names it and the size the walk saw. Reads no file. The options'
// threads, readDocuments and fileReached play no part. Stops as ScanFolderTree does. Any thread.
void ListFolderTree(const FolderScanOptions& options,
                    const std::function<void(std::string_view path, uint64_t size)>& visit);

}  // namespace tessarine
