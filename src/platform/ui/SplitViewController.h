#pragma once
// Two screens side by side on pad: the master column (320 points) and the
// detail screen. In portrait the master is hidden and the delegate is told,
// with a bar button item that shows the master in a popover.
#include "platform/ui/ViewController.h"

namespace tw {

class PopoverController;
class SplitViewController;

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void willHideViewController(SplitViewController *, ViewController *, BarButtonItemPtr, PopoverController *) {}
    virtual void willShowViewController(SplitViewController *, ViewController *, BarButtonItemPtr) {}
};

class SplitViewController : public ViewController {
    Q_OBJECT
public:
    SplitViewController();
    ~SplitViewController() override;

    // {master, detail}.
    QList<ViewControllerPtr> viewControllers() const { return m_controllers; }
    void setViewControllers(const QList<ViewControllerPtr> &controllers);
    SplitViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(SplitViewControllerDelegate *delegate) { m_delegate = delegate; }
    bool isMasterShown() const;

    static constexpr float kMasterWidth = 320;

    QList<ViewController *> childViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return true; }

protected:
    void loadView() override;
    QList<ViewController *> visibleChildren() const override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

private:
    void layoutColumns();

    QList<ViewControllerPtr> m_controllers;
    SplitViewControllerDelegate *m_delegate = nullptr;
    BarButtonItemPtr m_masterItem;
    std::unique_ptr<PopoverController> m_popover;
    bool m_masterShown = true;
};

} // namespace tw
