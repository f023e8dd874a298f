#pragma once
// The browser opened from the home menu against lighttpd on loopback
// (tests/peers/lighttpd.sh) serving a folder of pages, and driven as a person
// does: the address typed into its field, pages clicked once drawn.
#include "platform/core/Device.h"
#include "shell/ShellTestSupport.h"
#include "support/ClickDriver.h"
#include "support/TestSupport.h"
#include "web/ui/TWWebViewController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tw::test {

// Mixed into a test class beside its gtest base.
class BrowserScreen {
protected:
    // Starts lighttpd on docroot() once the test has written its pages there.
    ::testing::AssertionResult startServer();
    void closeScreens();

    // The home menu in idiom, and the browser opened from it.
    void openBrowser(UIUserInterfaceIdiom idiom, const QString &settingsFile);
    QString docroot() const { return m_dir.path(); }
    QString http(const QString &path) const;

    // Types the address over what the browser's field holds (on phone, the
    // address bar comes from its toolbar button first) and presses Return.
    void typeAddress(const QString &address);
    void browse(const QString &address, const QString &title);
    // The requests the server logged, "METHOD URI STATUS" each.
    QStringList accessLog() const;
    // Waits for the page titled title (a null title: any) to be on screen.
    ::testing::AssertionResult loaded(const QString &title);

    // The spot of a part of the page (fractions of its height), for a click.
    Spot pageSpot(double top, double bottom) const;
    // Waits until spot shows colour (left of any centred text): the engine
    // drops clicks that come before it has drawn the page, which a loaded
    // machine shows.
    bool untilPainted(const Spot &spot, const QColor &colour);

    std::unique_ptr<Peer> peer;
    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;
    TWWebViewController *browser = nullptr;

private:
    QTemporaryDir m_dir;
    UIUserInterfaceIdiom m_idiom = UIUserInterfaceIdiom::Phone;
};

} // namespace tw::test
