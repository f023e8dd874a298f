#pragma once
// The settings screen: one table whose rows write application-wide settings
// at once (default paper, address format, borderless extension, camera
// copies and stamps, the browser's start page and web resolution), open the
// restrictions lock, show the bookmarklet help and clear the clipboard.
// There is no Save or Cancel. The start-URL row shows "<Select>" until a
// page is picked from the bookmarks; the list it opens changes the start
// page only when a page is picked there. Without a camera the camera
// section is left out (7 sections instead of 8).
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <memory>

namespace tw {

class PreferenceViewController : public ViewController,
                                 public TableViewDataSource,
                                 public TableViewDelegate,
                                 public PopoverControllerDelegate {
    Q_OBJECT
public:
    // The sections in full order; the camera section only with a camera.
    enum class Section { Paper, AddressFormat, Borderless, Camera, Web, Restrictions, Bookmarklet, Clipboard };

    explicit PreferenceViewController(UserDefaults &defaults = UserDefaults::standard());

    TableView *tableView();
    QList<Section> sections() const;
    QStringList papers() const { return m_papers; }

    int numberOfSectionsInTableView(TableView *) override { return int(sections().size()); }
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *tableView, int section) override;
    QString titleForFooterInSection(TableView *tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void popoverControllerDidDismissPopover(PopoverController *) override { reload(); }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation) override { reload(); }

private:
    void reload();
    Switch *makeSwitch(const QString &key);
    void choose(Section section, int row);
    void openBookmarks(IndexPath indexPath);
    void openRestrictions();
    void showRestriction();
    void clearClipboard(IndexPath indexPath);
    void webTopPage(const QString &picked);

    UserDefaults &m_defaults;
    QStringList m_papers;
    TableView *m_table = nullptr;
    std::map<QString, QPointer<Switch>> m_switches;
    QPointer<SegmentedControl> m_segmentCtl1;
    std::unique_ptr<PopoverController> m_popover;
    std::vector<NotificationCenter::Token> m_observers;
};

} // namespace tw
