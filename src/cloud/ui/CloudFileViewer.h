#pragma once
// How a cloud list hands a chosen item to the file viewer. On the pad the
// download starts with no delegate and travels as the object of
// "TidewrenWebDAVDoneNotification" to the home menu, whose long-lived viewer
// takes it (synchronously, before the post returns). On the phone a new
// viewer gets the download first, becomes its delegate as it starts, and is
// pushed on from's navigation stack. The viewer then owns the download and,
// through it, the file. Main thread only.
#include <functional>
#include <memory>

namespace tw {

class CloudDownloadController;
class ViewController;
class WebDAVDounloadViewController;

// start begins the download with the viewer as delegate (nullptr on the pad)
// and answers whether it began; a download that did not begin is handed to
// no one, so no viewer waits for an end that never comes.
bool openInFileViewer(ViewController &from, const std::shared_ptr<CloudDownloadController> &download,
                      const std::function<bool(WebDAVDounloadViewController *viewer)> &start);

} // namespace tw
