#pragma once

namespace tw {

// Installs the opener through which the file lists show a chosen file: on
// the pad the file goes to the home menu's viewer by notification
// ("TidewrenWebDAVDoneNotification" with the download,
// "TidewrenWebDAVBookmarkDoneNotification" with a local file's path and
// title); on the phone a new viewer is pushed on the list's stack, the
// download's delegate from then on. The application installs it at start.
void installFileViewerOpener();

} // namespace tw
