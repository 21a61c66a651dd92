// The messages of a cache view run, composed exactly as the user sees them.
// Which one a launch shows is the failure policy's choice (FailurePolicy.h);
// this file only words them.
#pragma once

#include <string>


namespace tcv {

// One kind for each message a launch can show.
enum class MessageKind {
  kNone,
  kNoCachePath,       // no cache path was given
  kEmptyCache,        // the cache file has 0 bytes
  kMissingCache,      // there is no cache file
  kCacheIsFolder,     // the cache path names a folder
  kCacheUnreadable,   // the cache cannot be read: the cause goes with it
  kFirstTileUnknown,  // a note: the viewer still opens, on tile 0, 0
  kNoFreeSlot,        // no slot could be used: the disk or the package
  kBrokenConfig,      // the slot's tessra.xml cannot take the cache
  kWineMissing,       // no Wine that would start the viewer is installed
  kCachePathUnseen,   // Wine could not tell the viewer the cache's path
  kViewerFailed,      // the viewer could not be started, or ended at once
  kNoWritableHome,    // neither the program's folder nor the user's data folder takes files
  kUntrustedHome,     // another account could change the user's own data folder
};

struct ViewMessage {
  std::u16string Title;
  std::u16string Text;
  bool Information = false;
};

// What some messages name besides their fixed words.
struct MessageDetail {
  std::u16string CachePath;
  // Why the cache cannot be read: the database layer's or the system's own
  // words; empty when neither had any.
  std::u16string ErrorText;
  // The database layer said the file is no database at all.
  bool NotADatabase = false;
  // The viewer is a 32-bit Windows program (it needs a Wine that runs those).
  bool ThirtyTwoBitViewer = false;
};

// The message of kind, as the user sees it; kind is not kNone.
ViewMessage ComposeMessage(MessageKind kind, const MessageDetail& detail);

}  // namespace tcv
