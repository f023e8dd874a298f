/*
 * Lays a transparent cover with a progress panel over a host view, starts storing the import's
 * files, and takes the cover away again when the storing ends or Cancel is pressed.
 */
#include "web/ui/ArchiveImportPanel.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/ActivityBGView.h"
#include "platform/ui/LayoutCheck.h"
#include "web/ArchiveImport.h"
#include "web/WebBookMarkManager.h"

#include <QPointer>

namespace tw {

void addArchiveFiles(ArchiveImport &importer, View *host, const WebBookMarkNodePtr &folder,
                     std::function<void(const QString &shown)> done, std::function<void()> cancelled)
{
    // The cover takes the clicks meant for the screen below it.
    QPointer<View> cover = new View(host->bounds());
    cover->setBackgroundColor(Qt::transparent);
    cover->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setMeantToCover(cover);
    // Shared by both endings. The cover is hidden at once because deleteLater destroys it only
    // when control is back in the event loop. Deleting it directly would destroy the panel while
    // its own Cancel callback is still running. If the cover is already gone, nothing happens.
    const auto end = [cover] {
        if (!cover)
            return;
        cover->setHidden(true);
        cover->deleteLater();
    };
    QPointer<ProgressPanel> panel = new ProgressPanel(cover->bounds(), localizedString(QStringLiteral("Archive_Importing")),
                                                      [end, cancelled = std::move(cancelled)] {
                                                          end();
                                                          cancelled();
                                                      });
    cover->addSubview(panel);
    host->addSubview(cover);
    // A count that arrives after the panel was destroyed is dropped by the guarded pointer.
    importer.addTo(
        folder,
        [panel](qint64 stored, qint64 total) {
            if (panel)
                panel->setProgress(stored, total);
        },
        [end, done = std::move(done)](const QString &shown) {
            end();
            done(shown);
        });
}

} // namespace tw
