#pragma once
// The archive import's files added with a progress panel: the browser and
// the file viewer show it over themselves while the files are stored.
#include <QString>

#include <functional>
#include <memory>

namespace tw {

class ArchiveImport;
class View;
struct WebBookMarkNode;

// Adds the import's files under folder (ArchiveImport::addTo) with a cover
// over host, so that nothing else starts meanwhile, and in its middle a
// panel with the count of files stored and Cancel. Cancel takes the cover
// away and calls cancelled(), where the caller drops the import (which
// takes back what it stored); done(shown) runs once the files are recorded,
// the cover gone.
void addArchiveFiles(ArchiveImport &importer, View *host, const std::shared_ptr<WebBookMarkNode> &folder,
                     std::function<void(const QString &shown)> done, std::function<void()> cancelled);

} // namespace tw
