#pragma once
// Pad: the file viewer with its list (the storage home or the documents
// lists, in their own navigation stack) beside it. In landscape the list is
// a fixed 320-point column at the left, as high as the container, and the
// viewer takes the rest, at whatever size the window gives them; in
// portrait the column moves out of sight and the viewer fills the
// container, showing the list from its folder button as a popover. Turning
// into portrait opens that popover (unless a modal screen is in front), so
// the list stays one tap away.
//
// Until a file is chosen the viewer's page says to choose one from the
// list, with a button that shows the list where it is out of sight, so
// that a closed popover does not leave an empty page.
//
// The container keeps the list's navigation stack; the viewer and the list
// screen belong to the home menu and the viewer.
#include "platform/ui/MessagePane.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <memory>

namespace tw {

class PopoverNavigationController;
class WebDAVDounloadViewController;

class WebDAVSplitBaseViewController : public ViewController {
    Q_OBJECT
public:
    // The list column's width and the gap between it and the viewer, in points.
    static constexpr float kColumnWidth = 320;
    static constexpr float kColumnGap = 1;

    WebDAVSplitBaseViewController() = default;
    ~WebDAVSplitBaseViewController() override;

    std::shared_ptr<WebDAVDounloadViewController> wevDAVDownloadViewController() const { return m_viewer; }
    void setWevDAVDownloadViewController(const std::shared_ptr<WebDAVDounloadViewController> &viewer);
    std::shared_ptr<PopoverNavigationController> navigation() const { return m_navigation; }
    void setNavigation(std::shared_ptr<PopoverNavigationController> navigation);
    ViewControllerPtr networkView() const { return m_networkView.lock(); }
    void setNetworkView(const ViewControllerPtr &list) { m_networkView = list; }

    // Whether the list shows as the fixed column (pad, landscape).
    bool showsColumn() const;
    // A file went to the viewer: the page stops asking for one.
    void fileChosen();
    MessagePane *prompt() const { return m_prompt; }

    QList<ViewController *> childViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override
    {
        return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
    }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    QList<ViewController *> visibleChildren() const override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

private:
    void placePrompt();

    std::shared_ptr<WebDAVDounloadViewController> m_viewer; // goes with the container
    std::shared_ptr<PopoverNavigationController> m_navigation;
    std::weak_ptr<ViewController> m_networkView;
    bool m_column = false;
    QPointer<MessagePane> m_prompt;
};

} // namespace tw
