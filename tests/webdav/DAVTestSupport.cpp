/*
 * Stores an account and reads it back from the account list, and turns the controller's callback
 * listing into a blocking call by running a local event loop.
 */
#include "webdav/DAVTestSupport.h"

#include <QEventLoop>
#include <gtest/gtest.h>

namespace tw::test {

NetworkStrageAccount storedAccount(const QString &url, const QString &user, const QString &password)
{
    EXPECT_TRUE(NetworkStrageSupportModel::setWebDAVData("server", user, password, url));
    for (const NetworkStrageAccount &account : NetworkStrageSupportModel::networkStrageInformationList())
        if (account->serverURL() == url)
            return account;
    ADD_FAILURE() << "no account for " << url.toStdString();
    return nullptr;
}

DAVListing listFolder(DAVAccessController &controller, const QString &url)
{
    DAVListing result;
    QEventLoop loop;
    // Guards against an answer given before the call returns: quit() on a loop not yet running is
    // lost, and exec() would then wait forever.
    bool answered = false;
    const bool started = controller.directoryContentsAtPath(url, [&](const DAVListing &listing) {
        result = listing;
        answered = true;
        loop.quit();
    });
    EXPECT_TRUE(started) << url.toStdString();
    if (started && !answered)
        loop.exec();
    return result;
}

} // namespace tw::test
