#pragma once
// What the storage walks share: the home menu's stack, the pad turned so
// that the storage list is the column beside the viewer, the viewer a
// chosen file went to, a PDF of the Documents folder opened in it, and the
// print dialog it goes to.
#include "WalkSupport.h"
#include "platform/ui/NavigationController.h"
#include "printdialog/PrintViewController.h"
#include "shell/RootViewController.h"
#include "shell/TidewrenNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QPainter>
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

// The share of a picture's pixels of exactly one colour.
inline double shareOf(const QImage &image, const QColor &colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 found = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            found += QColor(rgb.pixel(x, y)) == colour;
    return double(found) / (qint64(rgb.width()) * rgb.height());
}

// A PDF of pages of one colour written into the Documents folder as name,
// chosen in the folder's list, until Print can be tapped: the viewer shows
// the page when its colour fills much of the viewer.
inline void openDocumentsPdf(WalkApp &app, const QString &name, const QColor &colour)
{
    const QString documents = QDir::cleanPath(AppHome::documents());
    QDir(documents).removeRecursively();
    writePdf(documents + u'/' + name, 2, [&](QPainter &p, QRect page, int) { p.fillRect(page, colour); });
    ClickDriver &person = app.person;
    openDocumentsFolder(app);
    ASSERT_TRUE(person.untilSees(name));
    ASSERT_TRUE(person.tap(name));
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));
    WebDAVDounloadViewController *viewer = shownViewer(app);
    ASSERT_NE(viewer, nullptr);
    EXPECT_GT(shareOf(viewer->view()->grab().toImage(), colour), 0.2) << "the page is not drawn";
}

// Print Settings tapped on the shown file: the print dialog once it is on top.
inline std::shared_ptr<PrintViewController> tapPrintSettings(WalkApp &app)
{
    EXPECT_TRUE(app.person.tap(text("Print Settings")));
    auto *home = qobject_cast<RootViewController *>(homeNavigation(app)->viewControllers().first().get());
    const auto dialog = home ? home->printViewController() : nullptr;
    EXPECT_TRUE(dialog && app.person.until([&] { return homeNavigation(app)->topViewController() == dialog.get(); }));
    return dialog;
}

} // namespace tw::test
