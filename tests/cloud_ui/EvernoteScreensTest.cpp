// The notes screens in both idioms, driven as a person drives them, against
// the python fake of the notes service with one account and a real
// gnome-keyring on a private session bus: sign in, open a notebook, open a
// note into the file viewer; sign out; wrong and failed sign-ins; leaving a
// list before its answer came.
#include "EvernoteFakeAccount.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/EvernoteManager.h"
#include "cloud/ui/EvernoteNoteListTableViewController.h"
#include "cloud/ui/EvernoteNotebookTableViewController.h"
#include "cloud/ui/EvernoteUserAuthTableViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "support/SessionBus.h"
#include "support/StorageScreenFixture.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::EvernoteFakeAccount;

// Asks the keyring through secret-tool rather than the app's own code, so a check on it covers
// what was really stored. The exit status is dropped: with no matching item nothing is printed and
// the result is empty, which the tests read as "not stored".
QString lookup(const QString &userName)
{
    QByteArray out;
    test::run("secret-tool", {"lookup", "service", "EvernoteManager_KeyChainPassKey_" + userName}, &out);
    return QString::fromUtf8(out);
}

class EvernoteScreens : public test::StorageScreenFixture {
protected:
    // A fatal failure here makes gtest skip the test body, so no test drives the screens without a
    // keyring or a fake to talk to.
    void SetUp() override
    {
        ASSERT_TRUE(bus.started()) << bus.error().toStdString();
        ASSERT_TRUE(fake.started()) << fake.error().toStdString();
        StorageScreenFixture::SetUp();
    }

    // The notebook list as the storage home opens it, at the root of a
    // navigation stack that also stands for the pad's base screen.
    void showNotebooks()
    {
        // The plain controller at the root leaves something under the notebook list, so a test can
        // pop the list itself.
        auto stack = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        notebooks = std::static_pointer_cast<EvernoteNotebookTableViewController>(makeEvernoteNotebookScreen(stack));
        showStack(stack);
        nav->pushViewController(notebooks, false);
        person.settle();
    }
    // Null when nothing is presented, or when the sheet's top screen is of another type. The tests
    // therefore use a null result as the sign that the sheet has closed.
    EvernoteUserAuthTableViewController *form() const
    {
        auto *sheet = qobject_cast<NavigationController *>(nav->presentedViewController());
        return sheet ? qobject_cast<EvernoteUserAuthTableViewController *>(sheet->topViewController()) : nullptr;
    }
    // Sign in the sheet, user name and password typed, Return in the password field.
    void typeSignIn(const QString &user, const QString &password)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so callers check the
        // outcome of the sign-in themselves.
        ASSERT_TRUE(person.tap(CloudContentsUtillity::signInString()));
        ASSERT_TRUE(person.until([this] { return form() && form()->passwordTextField(); }));
        EXPECT_TRUE(person.untilSees(CloudContentsUtillity::userNameString()));
        EXPECT_TRUE(person.sees(CloudContentsUtillity::passwordString()));
        EvernoteUserAuthTableViewController *sheet = form();
        ASSERT_TRUE(person.tap(sheet->userNameTextField()));
        person.type(user);
        ASSERT_TRUE(person.tap(sheet->passwordTextField()));
        person.type(password);
        person.key(Qt::Key_Return);
    }
    // Signs in through a manager without any screen, so that a list opened afterwards starts with
    // stored credentials.
    void storeSignIn()
    {
        EvernoteManager manager;
        manager.setUserName("ada");
        manager.setPassword("lovelace");
        bool done = false;
        // Registered before connectRequest(), so the end cannot be missed however early it is
        // posted. Passing &manager limits the observer to this manager's notifications.
        const auto token = NotificationCenter::defaultCenter().addObserver(
            kEvernoteAuthenticationDidEnd, [&done](const Notification &) { done = true; }, &manager);
        manager.connectRequest();
        ASSERT_TRUE(person.until([&done] { return done; }));
        // The notification only tells that the attempt ended; the password in the keyring shows
        // that it succeeded.
        ASSERT_EQ(lookup("ada"), "lovelace");
    }
    // The fake keeps its answers back while holdFile exists. The ".waiting" marker goes first,
    // before the new hold can begin: otherwise held() could match an operation left from an
    // earlier hold, or a fresh marker could be deleted.
    void hold(bool on)
    {
        QFile::remove(holdFile + ".waiting");
        if (on)
            test::writeFile(holdFile, "held");
        else
            QFile::remove(holdFile);
    }
    // Until the fake holds the answer of op.
    ::testing::AssertionResult held(const QString &op)
    {
        if (person.until([&] { return test::readFile(holdFile + ".waiting") == op.toUtf8(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the fake holds no " << op.toStdString();
    }
    // Adds the path to the current account and sets it back, so the other account data stays.
    // After this one call, hold() alone switches the holding on and off.
    void holdAnswers()
    {
        QJsonObject account = fake.account();
        account["hold"] = holdFile;
        fake.setAccount(account);
        hold(true);
    }

    test::SessionBusPeer bus{test::SessionBusPeer::Keyring::Unlocked};
    EvernoteFakeAccount fake;
    QString holdFile = test::tidewrenHome() + "/evernote-hold";
    // A second owner beside the navigation stack: popping the list does not destroy it until this
    // pointer is reset too.
    std::shared_ptr<EvernoteNotebookTableViewController> notebooks;
};

TEST_P(EvernoteScreens, SignInNotebooksNotesAndTheNoteInTheViewer)
{
    showNotebooks();
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signInString()));
    EXPECT_EQ(notebooks->tableView()->numberOfRowsInSection(0), 0);

    // While the connect runs the sign-in cannot be started again.
    holdAnswers();
    typeSignIn("ada", "lovelace");
    // The connect is now stopped at its version check, so the form can be examined in the middle
    // of a sign-in.
    ASSERT_TRUE(held("checkVersion"));
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(form()->navigationItem().rightBarButtonItem()->isEnabled());
    // A second Return while the first attempt is still held. The single "authenticate" request
    // counted further down shows that it started nothing.
    ASSERT_TRUE(person.tap(form()->passwordTextField()));
    person.key(Qt::Key_Return);
    hold(false);

    ASSERT_TRUE(person.untilSees("Travel")) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.until([this] { return form() == nullptr; }));
    EXPECT_TRUE(person.sees("Recipes"));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signOutString()));
    EXPECT_EQ(fake.requests("authenticate").size(), 1);
    EXPECT_EQ(lookup("ada"), "lovelace");

    ASSERT_TRUE(person.tap("Travel"));
    ASSERT_TRUE(person.untilSees("Hotels")) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees("Packing list"));
    EXPECT_FALSE(person.sees("Bread"));

    ASSERT_TRUE(person.tap("Hotels"));
    // The idioms hand the download over differently: the pad passes it to handedDownloads, the
    // phone pushes a viewer that owns the controller. Both branches fill this pointer for the
    // shared checks at the end.
    std::shared_ptr<QMDownloadControllerBase> download;
    if (Device::isPad()) {
        ASSERT_EQ(handedDownloads.size(), 1);
        download = handedDownloads[0];
        ASSERT_TRUE(person.until([&] { return QFile::exists(download->contentPath()); }));
    } else {
        WebDAVDounloadViewController *viewer = nullptr;
        // The viewer is null until it has been pushed, and its URL turns into a local file only
        // once there is a downloaded file to show.
        ASSERT_TRUE(person.until([&] {
            viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
            return viewer && QUrl(viewer->urlString()).isLocalFile();
        }));
        download = viewer->dounloadController();
        EXPECT_EQ(QUrl(viewer->urlString()).toLocalFile(), download->contentPath());
    }
    EXPECT_TRUE(download->contentPath().endsWith("/Hotels.html")) << download->contentPath().toStdString();
    // Compared as raw bytes: \xc3\xb4 is the UTF-8 form of one accented letter, so a change of
    // encoding on the way would fail here.
    EXPECT_EQ(test::readFile(download->contentPath()), QByteArray("<en-note><p>Grand H\xc3\xb4tel</p></en-note>"));
}

TEST_P(EvernoteScreens, AStoredSignInListsAtOnceAndSignOutEmptiesTheList)
{
    storeSignIn();
    showNotebooks();
    ASSERT_TRUE(person.untilSees("Travel"));
    ASSERT_TRUE(person.tap(CloudContentsUtillity::signOutString()));
    EXPECT_TRUE(person.untilGone("Travel"));
    EXPECT_EQ(notebooks->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signInString()));
    EXPECT_TRUE(lookup("ada").isEmpty());
    EXPECT_EQ(nav->presentedViewController(), nullptr); // no sign-in form opened by the sign-out
}

TEST_P(EvernoteScreens, AFailedSignInSaysWhyAndKeepsTheForm)
{
    // The second row has the right password but a refused version, so its message must differ from
    // the one for a wrong password.
    struct Case {
        const char *name;
        QString password;
        bool versionOk;
        QString message;
    };
    const Case cases[] = {
        {"wrong password", "wrong", true, CloudContentsUtillity::authenticationFaildAlertMessage()},
        {"version refused", "lovelace", false, CloudContentsUtillity::serviceFaildAlertMessage()},
    };
    showNotebooks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the default account in each round, so no setting carries over from the row
        // before.
        QJsonObject account = EvernoteFakeAccount::defaultAccount();
        account["versionOk"] = c.versionOk;
        fake.setAccount(account);
        typeSignIn("ada", c.password);
        ASSERT_TRUE(person.untilSees(c.message)) << person.visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person.tap(CloudContentsUtillity::okString()));
        ASSERT_NE(form(), nullptr);
        EXPECT_TRUE(form()->navigationItem().rightBarButtonItem()->isEnabled());
        EXPECT_TRUE(lookup("ada").isEmpty());
        // Both rows share one notebook screen, so the sheet must be closed before the next round
        // can tap the sign-in button again.
        ASSERT_TRUE(person.tap("Cancel"));
        ASSERT_TRUE(person.until([this] { return nav->presentedViewController() == nullptr; }));
    }
    EXPECT_EQ(notebooks->tableView()->numberOfRowsInSection(0), 0);
}

TEST_P(EvernoteScreens, LeavingAListBeforeItsAnswerShowsNothing)
{
    storeSignIn();
    showNotebooks();
    ASSERT_TRUE(person.untilSees("Travel"));

    // The notes of a notebook, left before they came.
    holdAnswers();
    ASSERT_TRUE(person.tap("Travel"));
    ASSERT_TRUE(held("findNotes"));
    nav->popViewControllerAnimated(false);
    person.settle();
    hold(false);
    ASSERT_TRUE(person.until([this] { return fake.requests("findNotes").size() == 1; }));

    // The notebook list itself, gone before its notebooks came.
    QJsonObject account = fake.account();
    // "Late" is put in only after the first listing was shown, so it could reach the screen only
    // through the held second answer.
    account["notebooks"] = QJsonArray{QJsonObject{{"guid", "nb-9"}, {"name", "Late"}}};
    fake.setAccount(account);
    hold(true);
    notebooks->reloadListNoteBooks();
    ASSERT_TRUE(held("listNotebooks"));
    // QPointer turns null when its object is destroyed. It shows that the pending request does not
    // keep the screen alive, and this is checked before the answer is released.
    QPointer<EvernoteNotebookTableViewController> gone(notebooks.get());
    nav->popViewControllerAnimated(false);
    notebooks.reset();
    person.settle();
    EXPECT_TRUE(gone.isNull());
    hold(false);

    // One listing came from opening the screen and one from the reload, which makes two. Settling
    // afterwards gives a late answer time to do harm before the checks that nothing appeared.
    ASSERT_TRUE(person.until([this] { return fake.requests("listNotebooks").size() == 2; }));
    person.settle();
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_FALSE(person.sees("Late"));
    EXPECT_FALSE(person.sees("Note List Error..."));
}

// Runs the four tests once per idiom, eight runs in all, with the idiom's name as the suffix of
// each.
INSTANTIATE_TEST_SUITE_P(Idioms, EvernoteScreens, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const auto &info) { return Device::nameOfIdiom(info.param).toStdString(); });

} // namespace
} // namespace tw
