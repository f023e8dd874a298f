#pragma once
// A toolbar that draws nothing of its own, so that only its items show: for
// groups of items inside a navigation bar.
#include "platform/ui/NavigationController.h"

namespace tw {

class CustomToolbar : public Toolbar {
    Q_OBJECT
public:
    explicit CustomToolbar(CGRect frame = CGRectZero);

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace tw
