#pragma once
// Pad: the contact group list (left) and the person list (right) side by
// side; laid out again each time it appears.
#include "shell/SplitPaneViewController.h"

namespace tw {

class ContactSplitViewController : public SplitPaneViewController {
public:
    using SplitPaneViewController::SplitPaneViewController;

protected:
    void viewWillAppear(bool) override { layoutPanes(); }
};

} // namespace tw
