#pragma once
// Pad: two screens side by side under one navigation bar, a wide left pane
// and a 320-point right pane with a one-point gap between them, filling
// the container at whatever size the window gives it: laid out when the
// view loads and when the pad turns, and resized with the window. Both
// panes get the appear and rotation calls with the container; they belong
// to the home menu and outlive it. The saved-printer and the contact
// containers are this one with their own panes.
#include "platform/ui/ViewController.h"

namespace tw {

class SplitPaneViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr float kRightPaneWidth = 320;
    static constexpr float kPaneGap = 1;

    SplitPaneViewController(ViewControllerPtr left, ViewControllerPtr right);
    ~SplitPaneViewController() override;

    ViewControllerPtr leftViewController() const { return m_left; }
    ViewControllerPtr rightViewController() const { return m_right; }

    QList<ViewController *> childViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override
    {
        return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
    }

protected:
    void loadView() override;
    QList<ViewController *> visibleChildren() const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void layoutPanes();

private:
    ViewControllerPtr m_left, m_right;
};

} // namespace tw
