#pragma once
// Pad: the saved printers (left) and the edit form (right) side by side.
#include "shell/SplitPaneViewController.h"

namespace tw {

class AddPrinterSplitViewController : public SplitPaneViewController {
public:
    using SplitPaneViewController::SplitPaneViewController;
};

} // namespace tw
