#pragma once
// What the storage walks share: the home menu's stack, the pad turned so
// that the storage list is the column beside the viewer, and the viewer a
// chosen file went to.
#include "WalkSupport.h"
#include "platform/ui/NavigationController.h"
#include "shell/TidewrenNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <gtest/gtest.h>

namespace tw::test {

inline NavigationController *homeNavigation(WalkApp &app) { return app.delegate->navigationController().get(); }

// The person turns the pad: the window takes the landscape shape.
inline void turnPadToLandscape(WalkApp &app)
{
    if (!Device::isPad())
        return;
    app.frame->resize(app.frame->height(), app.frame->width());
    ASSERT_TRUE(app.person.until([] { return UIInterfaceOrientationIsLandscape(Device::orientation()); }));
}

// The Documents folder's list, opened from the ring (on the pad turned to
// landscape, the list is the column beside the viewer).
inline void openDocumentsFolder(WalkApp &app)
{
    ClickDriver &person = app.person;
    turnPadToLandscape(app);
    ASSERT_TRUE(person.tap(text("Documents_iTunes")));
    ASSERT_TRUE(person.untilSees(text("iTunes/Inbox"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("iTunes/Inbox")));
}

// The viewer a chosen file went to: the pad's in the container, or the one pushed on the phone.
inline WebDAVDounloadViewController *shownViewer(WalkApp &app)
{
    ViewController *top = homeNavigation(app)->topViewController();
    if (auto *container = qobject_cast<WebDAVSplitBaseViewController *>(top))
        return container->wevDAVDownloadViewController().get();
    return qobject_cast<WebDAVDounloadViewController *>(top);
}

} // namespace tw::test
