#pragma once
// Pad: the saved printers and the edit form side by side under one
// navigation bar (the list in the wide left pane, the form in the 320-point
// right pane), laid out again on rotation. Both panes get the appear and
// rotation calls with the container.
#include "platform/ui/ViewController.h"

namespace tw {

class AddPrinterSplitViewController : public ViewController {
    Q_OBJECT
public:
    AddPrinterSplitViewController(ViewControllerPtr left, ViewControllerPtr right);
    ~AddPrinterSplitViewController() override;

    ViewControllerPtr leftViewController() const { return m_left; }
    ViewControllerPtr rightViewController() const { return m_right; }

    QList<ViewController *> childViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return true; }

protected:
    void loadView() override;
    QList<ViewController *> visibleChildren() const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

private:
    void layoutPanes(UIInterfaceOrientation orientation);

    ViewControllerPtr m_left, m_right;
};

} // namespace tw
