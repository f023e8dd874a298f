#pragma once
// How a file list hands the file chosen in it to the file viewer. The viewer
// and the storage home live in a module above the lists (files_ui), so a
// list reaches the viewer through the opener that module installs
// (installFileViewerOpener): on the pad the home menu's long-lived viewer
// takes the file by notification, on the phone a new viewer is pushed on
// the list's navigation stack. Main thread only.
#include <QString>

#include <functional>
#include <memory>

namespace tw {

class QMDownloadControllerBase;
class ViewController;

// A download that has begun with no delegate (the viewer becomes it, before
// the opener returns), or a local file by its path and title.
struct FileToShow {
    std::shared_ptr<QMDownloadControllerBase> download;
    QString path;
    QString title;
};

using FileViewerOpener = std::function<void(ViewController &from, const FileToShow &file)>;

void setFileViewerOpener(FileViewerOpener opener);
// Hands file to the installed opener; false (and logged) when none is.
bool openInFileViewer(ViewController &from, const FileToShow &file);

} // namespace tw
