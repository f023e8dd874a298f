// The sign-in screen offscreen, with its web view, against the fake
// provider (tests/peers/gdata-fake.py) and a real gnome-keyring on a private
// session bus: approve, deny, Cancel, a forged answer from another host or
// with a wrong state, the clock check, and the keychain item it leaves.
// Each test runs in a process of its own (ctest): one bus per process.
#include "gdata_ui/GTMOAuth2ViewControllerTouch.h"

#include "gdata/GDataFake.h"
#include "gdata/GTMOAuth2Keychain.h"
#include "gdata/GTMOAuth2Settings.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/SessionBus.h"

#include <QAbstractButton>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

const QString kItem = QStringLiteral("GoogleDocsManager: Google Buzz");
const QString kClientID = QStringLiteral("tidewren-test-client");
const QString kClientSecret = QStringLiteral("tidewren-test-secret");
const QString kScope = QStringLiteral("https://docs.google.com/feeds/");
const QString kUser = QStringLiteral("reader@example.com");

// The exit status of the tool is not looked at. The tests read an absent item as empty output.
QString secretTool(const QStringList &args)
{
    QByteArray out;
    run(QStringLiteral("secret-tool"), args, &out);
    return QString::fromUtf8(out);
}

// The item as another program sees it.
QString storedItem(const QString &name = kItem)
{
    return secretTool({QStringLiteral("lookup"), QStringLiteral("service"), name, QStringLiteral("account"),
                       QStringLiteral("OAuth"), QStringLiteral("generic"), QStringLiteral("OAuth")});
}

// Every item of ours with account "OAuth", whatever its name.
QString allItems()
{
    return secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("account"), QStringLiteral("OAuth")});
}

// What the end of a sign-in delivered: the count shows a second report, and the other two fields
// hold what the latest one brought. An empty error means success.
struct Finish {
    int calls = 0;
    std::shared_ptr<GTMOAuth2Authentication> auth;
    std::optional<Error> error;
};

class Delegate : public GTMOAuth2ViewControllerTouchDelegate {
public:
    // The presenter is not owned. The fixture declares it before the delegate, so its own
    // reference to the delegate is released first.
    explicit Delegate(ViewController *presenter) : m_presenter(presenter) {}
    Finish finish;
    // As the document list screen does: the modal screen goes at once.
    void viewController(GTMOAuth2ViewControllerTouch *, const std::shared_ptr<GTMOAuth2Authentication> &auth,
                        const std::optional<Error> &error) override
    {
        ++finish.calls;
        finish.auth = auth;
        finish.error = error;
        m_presenter->dismissViewControllerAnimated(false);
    }

private:
    ViewController *m_presenter;
};

// The bus is shared by the suite and the fake provider is new for each test. Since the keyring
// lives on the bus, items would carry over between tests run in one process, and several tests
// expect to start with none.
class SignInScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new SessionBusPeer(SessionBusPeer::Keyring::Unlocked); }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(bus->started()) << bus->error().toStdString();
        ASSERT_TRUE(fake.started()) << fake.error().toStdString();
        Clock::setCurrent(nullptr); // the web engine runs on real time
        // The authority is host and port together. The accounts and API settings need both to
        // reach the fake, while the provider domain below is the bare address.
        const QString host = fake.url(QStringLiteral("/")).authority();
        UserDefaults::standard().setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAccountsHostKey));
        UserDefaults::standard().setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAPIHostKey));
        // The fake is the provider: its sign-in fetches the user's e-mail address.
        UserDefaults::standard().setObject(QStringLiteral("127.0.0.1"),
                                           QString::fromLatin1(GTMOAuth2Settings::kProviderDomainKey));
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        window = std::make_unique<Window>();
        presenter = std::make_shared<ViewController>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        // Made after the presenter because it takes the raw pointer.
        delegate = std::make_shared<Delegate>(presenter.get());
    }

    // Presented as the document list screen presents it, and started.
    // A click on the screen's Cancel button in its bar.
    static void clickCancel(GTMOAuth2ViewControllerTouch &screen)
    {
        // An ASSERT in a helper leaves only the helper, so after a failure here the test itself
        // goes on to its next line. The button is looked up through the navigation bar, which
        // exists only once the screen has been presented in a navigation controller.
        ASSERT_NE(screen.navigationController(), nullptr);
        QAbstractButton *cancel =
            screen.navigationController()->navigationBar()->buttonForItem(screen.navigationItem().leftBarButtonItem().get());
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    // Presents first and then starts the sign-in, so anything that must be set on the screen
    // before it loads has to be set before this call. The screen is returned so that the test can
    // keep it alive after the delegate has dismissed it.
    std::shared_ptr<GTMOAuth2ViewControllerTouch> present(std::shared_ptr<GTMOAuth2ViewControllerTouch> screen)
    {
        presenter->presentViewController(std::make_shared<NavigationController>(screen), false);
        screen->loadBegin();
        return screen;
    }
    std::shared_ptr<GTMOAuth2ViewControllerTouch> present(const QString &item = kItem)
    {
        return present(std::make_shared<GTMOAuth2ViewControllerTouch>(kScope, kClientID, kClientSecret, item, delegate));
    }

    // Runs the event loop until the title appears. A title left from an earlier sign-in page would
    // satisfy it at once, so after loadRequest() it is a real wait only if the page before had
    // another title.
    static bool showsSignInPage(GTMOAuth2ViewControllerTouch &screen)
    {
        return QTest::qWaitFor([&] { return screen.webView()->title() == QLatin1String("Sign in"); }, workWaitMs());
    }
    // Does not wait for any result; the caller waits for what the click brings about. The id is
    // put between quotes in the script as it is, so it must not contain a quote.
    static void click(GTMOAuth2ViewControllerTouch &screen, const char *id)
    {
        screen.webView()->evaluateJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id), nullptr);
    }
    bool waitForFinish(int calls = 1)
    {
        // Uses "at least" so that an extra report cannot make the wait time out. Tests that care
        // about the exact number wait a little longer and then compare it.
        return QTest::qWaitFor([&] { return delegate->finish.calls >= calls; }, workWaitMs());
    }
    // Loads url in the screen's web view and waits for its title.
    static bool loadAnswerPage(GTMOAuth2ViewControllerTouch &screen, const QUrl &url)
    {
        screen.webView()->loadRequest(url);
        // The answer is shown in the page's title, which is why a page from elsewhere could
        // imitate one and why the tests can look for "code=" here.
        return QTest::qWaitFor([&] { return screen.webView()->title().contains(QLatin1String("code=")); }, workWaitMs());
    }
    // The authorization page's URL with an approval, on another host or with another state.
    QUrl approval(GTMOAuth2ViewControllerTouch &screen, bool otherHost, const QString &state = {})
    {
        // Starts from the page now shown, so the sign-in page must be loaded when this is called.
        // Its query carries the state of the running sign-in.
        QUrl url = screen.webView()->url();
        QUrlQuery query(url);
        if (!state.isEmpty()) {
            // The old value is removed first, since addQueryItem() would otherwise leave two
            // states in the query. An empty argument keeps the genuine one.
            query.removeQueryItem(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), state);
        }
        // With this parameter the page's own URL leads straight to the answer, with no button
        // pressed.
        query.addQueryItem(QStringLiteral("approve"), QStringLiteral("1"));
        url.setQuery(query);
        if (otherHost) {
            // The second address of the same fake. Only host and port change; path and query stay,
            // so the host is the one thing wrong with that answer.
            const QUrl second = fake.url(QStringLiteral("/"), true);
            url.setHost(second.host());
            url.setPort(second.port());
        }
        return url;
    }

    static SessionBusPeer *bus;
    GDataFake fake;
    std::unique_ptr<Window> window;
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<Delegate> delegate;
};
SessionBusPeer *SignInScreenTest::bus = nullptr;

} // namespace

TEST_F(SignInScreenTest, ApprovalStoresTheRefreshTokenInTheKeychainAndFinishesOnce)
{
    QStringList notifications;
    auto watch = [&](const char *name) {
        return NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), [&](const Notification &n) {
            // Each entry is the name, a space and the stop kind. A start has no kind, so its entry
            // ends with the space, as the check of the first one below shows.
            notifications << n.name + QLatin1Char(' ') +
                    n.userInfo.value(GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewStopKindKey).toString();
        });
    };
    // Both handles are declared after the list their callbacks write to, so they are destroyed
    // before it.
    const auto started = watch(GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewStartedLoading);
    const auto stopped = watch(GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewStoppedLoading);

    auto screen = present();
    ASSERT_TRUE(showsSignInPage(*screen));
    EXPECT_EQ(screen->webView()->url().host(), QStringLiteral("127.0.0.1"));
    click(*screen, "approve");
    ASSERT_TRUE(waitForFinish());

    // A reference, not a copy, so the count checked at the end includes calls made after this
    // point.
    const Finish &f = delegate->finish;
    // The message is built only when the check fails, which is when there is an error to describe.
    EXPECT_FALSE(f.error) << f.error->description().toStdString();
    ASSERT_TRUE(f.auth);
    EXPECT_EQ(f.auth->userEmail(), kUser);
    EXPECT_FALSE(f.auth->accessToken().isEmpty());
    EXPECT_FALSE(f.auth->refreshToken().isEmpty());
    EXPECT_FALSE(presenter->presentedViewController());

    // The item holds the refresh token, never the access token.
    const QString item = storedItem();
    EXPECT_EQ(item, f.auth->persistenceResponseString());
    EXPECT_TRUE(item.contains(QStringLiteral("refresh_token=")));
    // The item is a query string, so the "@" of the address is written as %40.
    EXPECT_TRUE(item.contains(QStringLiteral("email=reader%40example.com")));
    EXPECT_FALSE(item.contains(QStringLiteral("access_token")));
    EXPECT_FALSE(item.contains(f.auth->accessToken()));

    // What the document manager reads at its next start.
    auto restored = GTMOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kItem, kClientID, kClientSecret);
    // A refresh token is enough to authorize. The access token is not stored, so a restored
    // authentication has none until it has refreshed.
    EXPECT_TRUE(restored->canAuthorize());
    EXPECT_EQ(restored->userEmail(), kUser);
    EXPECT_EQ(restored->refreshToken(), f.auth->refreshToken());
    EXPECT_TRUE(restored->accessToken().isEmpty());

    // A closed window after the end reports nothing more.
    screen->signIn()->windowWasClosed();
    // Nothing signals that a call will not come, so the test gives a late one time to arrive and
    // then counts.
    QTest::qWait(300);
    EXPECT_EQ(f.calls, 1);
    EXPECT_EQ(notifications.value(0), QStringLiteral("kGTMOAuth2WebViewStartedLoading "));
    // Starts and stops must alternate. The first 20 characters of
    // "kGTMOAuth2WebViewStartedLoading" end in "Sta", just far enough to tell it from a name that
    // goes on with "Sto"; the stop kind is left out of the comparison.
    for (qsizetype i = 1; i < notifications.size(); ++i)
        EXPECT_NE(notifications[i].left(20), notifications[i - 1].left(20)) << "twice in a row at " << i;
}

TEST_F(SignInScreenTest, DenialReportsNoCodeAndLeavesTheKeychainAlone)
{
    // Stored beforehand so that a denial which wrote or deleted the item would show in the last
    // check.
    ASSERT_TRUE(
        GTMOAuth2Keychain::defaultKeychain()->setPassword(QStringLiteral("refresh_token=kept"), kItem, QStringLiteral("OAuth")));
    auto screen = present();
    ASSERT_TRUE(showsSignInPage(*screen));
    click(*screen, "deny");
    ASSERT_TRUE(waitForFinish());
    const Finish &f = delegate->finish;
    ASSERT_TRUE(f.error);
    EXPECT_EQ(f.error->domain, GTMOAuth2Errors::domain());
    // The code says only that no token was obtained. The provider's own word for it,
    // "access_denied", is under "error" in userInfo.
    EXPECT_EQ(f.error->code, GTMOAuth2Errors::kTokenUnavailable);
    EXPECT_EQ(f.error->userInfo.value(QStringLiteral("error")).toString(), QStringLiteral("access_denied"));
    // An authentication is handed over on failure too, but it cannot authorize.
    EXPECT_FALSE(f.auth->canAuthorize());
    EXPECT_EQ(storedItem(), QStringLiteral("refresh_token=kept"));
}

TEST_F(SignInScreenTest, CancelTellsTheDelegateNothingAndACompletionHandlerOfTheClosedWindow)
{
    auto screen = present();
    ASSERT_TRUE(showsSignInPage(*screen));
    clickCancel(*screen);
    // The delegate dismisses the screen only when it is told of an end. Here it is told nothing,
    // so the Cancel button itself must make the screen go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter->presentedViewController(); }, screenWaitMs()));
    QTest::qWait(500);
    EXPECT_EQ(delegate->finish.calls, 0);

    // Declared before the screen whose handler writes to it by reference.
    Finish handled;
    auto withHandler = present(std::make_shared<GTMOAuth2ViewControllerTouch>(
        kScope, kClientID, kClientSecret, kItem,
        [&](GTMOAuth2ViewControllerTouch *, const std::shared_ptr<GTMOAuth2Authentication> &auth,
            const std::optional<Error> &error) {
            ++handled.calls;
            handled.auth = auth;
            handled.error = error;
        }));
    ASSERT_TRUE(showsSignInPage(*withHandler));
    clickCancel(*withHandler);
    // The same click that leaves a delegate uninformed must reach a completion handler, once, with
    // the closed window as its error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.calls == 1; }, workWaitMs()));
    ASSERT_TRUE(handled.error);
    EXPECT_EQ(handled.error->code, GTMOAuth2Errors::kWindowClosed);
    QTest::qWait(300);
    EXPECT_EQ(handled.calls, 1);
    // Searched by account and not by name, so an item saved under another name would show as well.
    EXPECT_TRUE(allItems().isEmpty()) << allItems().toStdString();
}

// An answer shown by a page on another host, or carrying another state,
// is no answer: the sign-in goes on, and the real approval then ends it.
TEST_F(SignInScreenTest, ForgedAnswersAreRefused)
{
    auto screen = present();
    ASSERT_TRUE(showsSignInPage(*screen));
    // Kept so that the test can return to the genuine sign-in page after each forgery; its state
    // stays the one the screen expects.
    const QUrl real = screen->webView()->url();
    const QString state = QUrlQuery(real).queryItemValue(QStringLiteral("state"));
    EXPECT_FALSE(state.isEmpty());

    ASSERT_TRUE(loadAnswerPage(*screen, approval(*screen, true)));
    EXPECT_EQ(screen->webView()->url().host(), QStringLiteral("127.0.0.2"));
    // Proves that the state in this answer was right, so the refusal below can only come from the
    // host.
    EXPECT_TRUE(screen->webView()->title().contains(QStringLiteral("state=") + state));
    QTest::qWait(500);
    EXPECT_FALSE(screen->signIn()->hasHandledCallback());

    // Brings back a page without "code=" in its title. Otherwise loadAnswerPage() could succeed on
    // the first forgery's title, and approval() would start from the wrong host.
    screen->webView()->loadRequest(real);
    ASSERT_TRUE(showsSignInPage(*screen));
    // The reverse case: the right host with a wrong state.
    ASSERT_TRUE(loadAnswerPage(*screen, approval(*screen, false, QStringLiteral("not-the-state"))));
    EXPECT_EQ(screen->webView()->url().host(), QStringLiteral("127.0.0.1"));
    QTest::qWait(500);
    EXPECT_FALSE(screen->signIn()->hasHandledCallback());
    EXPECT_EQ(delegate->finish.calls, 0);
    EXPECT_TRUE(allItems().isEmpty());

    // Neither forgery ended the sign-in, so the same URL still leads to an approval that counts.
    screen->webView()->loadRequest(real);
    ASSERT_TRUE(showsSignInPage(*screen));
    click(*screen, "approve");
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(delegate->finish.error);
    EXPECT_EQ(delegate->finish.auth->userEmail(), kUser);
    QTest::qWait(300);
    EXPECT_EQ(delegate->finish.calls, 1);
}

// The navigation bar goes with the dismissed screen, but the back and
// forward buttons stay the screen's own: a page that finishes loading after
// the screen went still updates them.
TEST_F(SignInScreenTest, APageFinishingAfterTheScreenWentUpdatesItsButtons)
{
    auto screen = present();
    ASSERT_TRUE(showsSignInPage(*screen));
    const QUrl real = screen->webView()->url();
    click(*screen, "approve");
    ASSERT_TRUE(waitForFinish());
    QTest::qWait(300);
    // The delegate dismissed the screen when the sign-in finished, but the test's pointer keeps it
    // and its web view. Loading a page now makes it finish without a navigation bar around it.
    screen->webView()->loadRequest(real);
    ASSERT_TRUE(showsSignInPage(*screen));
    // Waited for separately, since the title can be there before the load has finished and the
    // buttons are brought up to date.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->backButton()->isEnabled(); }, screenWaitMs()));
    EXPECT_EQ(delegate->finish.calls, 1);
}

TEST_F(SignInScreenTest, AWrongDeviceClockShowsTheClockPageInstead)
{
    // Built here and not by present() with an item name, because the date source must be in place
    // before the sign-in starts.
    auto screen = std::make_shared<GTMOAuth2ViewControllerTouch>(kScope, kClientID, kClientSecret, kItem, delegate);
    // A fixed moment in UTC, so the text expected on the page, "2010-06-01 12:00:00", does not
    // depend on the machine's time zone.
    screen->setDateSource([] { return QDateTime(QDate(2010, 6, 1), QTime(12, 0), Qt::UTC); });
    present(screen);
    QString text;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The script's answer can arrive after this call returns, so a poll may be testing the
            // text of an earlier one; that is why the string lives outside the wait. The condition
            // in the script covers a page that has no body yet.
            screen->webView()->evaluateJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                                  [&](const QString &t) { text = t; });
            return text.contains(QLatin1String("System Clock Incorrect"));
        },
        workWaitMs()));
    EXPECT_TRUE(text.contains(QLatin1String("2010-06-01 12:00:00"))) << text.toStdString();
    QTest::qWait(300);
    // The clock page must come instead of the provider's page, not after it: the fake may have
    // seen no request for the authorization path.
    for (const QJsonObject &request : fake.requests())
        EXPECT_FALSE(request.value(QStringLiteral("path")).toString().startsWith(QLatin1String("/o/oauth2/auth")));
    EXPECT_EQ(delegate->finish.calls, 0);
}

TEST_F(SignInScreenTest, WithoutAnItemNameTheKeychainIsNotUsed)
{
    // The null name is what turns the keychain off. The sign-in itself works as usual, and its
    // result lives only in the authentication handed to the delegate.
    auto screen = present(QString());
    EXPECT_FALSE(screen->shouldUseKeychain());
    ASSERT_TRUE(showsSignInPage(*screen));
    click(*screen, "approve");
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(delegate->finish.error);
    EXPECT_TRUE(delegate->finish.auth->canAuthorize());
    EXPECT_TRUE(allItems().isEmpty()) << allItems().toStdString();
}

// The keychain class methods without a screen.
TEST_F(SignInScreenTest, KeychainItemEdgeCases)
{
    // Nothing stored: an authentication that cannot authorize, with no e-mail.
    auto empty = GTMOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kItem, kClientID, kClientSecret);
    // The result is an object even when there is nothing to read, with the client's data filled
    // in, so a caller tests canAuthorize() and not the pointer.
    EXPECT_FALSE(empty->canAuthorize());
    EXPECT_TRUE(empty->userEmail().isEmpty());
    EXPECT_EQ(empty->clientID(), kClientID);
    EXPECT_EQ(empty->redirectURI(), QStringLiteral("urn:ietf:wg:oauth:2.0:oob"));

    // An authentication that cannot authorize leaves no item behind.
    ASSERT_TRUE(
        GTMOAuth2Keychain::defaultKeychain()->setPassword(QStringLiteral("refresh_token=old"), kItem, QStringLiteral("OAuth")));
    // Saving an authentication that cannot authorize removes the older item and returns false, so
    // the false here does not mean that the keychain was left alone.
    EXPECT_FALSE(GTMOAuth2ViewControllerTouch::saveParamsToKeychainForName(kItem, empty));
    EXPECT_TRUE(storedItem().isEmpty());

    // With a refresh token the item holds no access token; without one it does.
    auto auth = GTMOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kItem, kClientID, kClientSecret);
    auth->setAccessToken(QStringLiteral("access-1"));
    EXPECT_TRUE(GTMOAuth2ViewControllerTouch::saveParamsToKeychainForName(kItem, auth));
    // With no refresh token the access token is all there is to authorize with, so it is stored.
    EXPECT_EQ(storedItem(), QStringLiteral("access_token=access-1&serviceProvider=Google"));
    auth->setRefreshToken(QStringLiteral("refresh/1"));
    auth->setUserEmail(kUser);
    EXPECT_TRUE(GTMOAuth2ViewControllerTouch::saveParamsToKeychainForName(kItem, auth));
    // The refresh token has taken the place of the access token, which is still set on the object.
    // The values are percent-encoded: "refresh/1" becomes refresh%2F1.
    EXPECT_EQ(storedItem(), QStringLiteral("email=reader%40example.com&refresh_token=refresh%2F1&serviceProvider=Google"));

    // An empty name reads, writes and deletes nothing.
    EXPECT_FALSE(GTMOAuth2ViewControllerTouch::saveParamsToKeychainForName(QString(), auth));
    EXPECT_FALSE(GTMOAuth2ViewControllerTouch::removeAuthFromKeychainForName(QString()));
    EXPECT_FALSE(
        GTMOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(QString(), kClientID, kClientSecret)->canAuthorize());
    // Counts the items in the output, where each begins with its path in brackets on a line of its
    // own. The first has no line break before it and is added separately: one item gives 0 + 1,
    // two would give 1 + 1. The one left is the item saved above.
    EXPECT_EQ(allItems().count(QStringLiteral("\n[/")) + (allItems().startsWith(u'[') ? 1 : 0), 1);

    EXPECT_TRUE(GTMOAuth2ViewControllerTouch::removeAuthFromKeychainForName(kItem));
    // The second removal finds nothing and says so by returning false.
    EXPECT_FALSE(GTMOAuth2ViewControllerTouch::removeAuthFromKeychainForName(kItem));
    EXPECT_TRUE(storedItem().isEmpty());
}

// A grant revoked at the provider: the next refresh is refused, and the
// item it came from goes, so the next start asks for a sign-in.
TEST_F(SignInScreenTest, ARevokedGrantRemovesTheItem)
{
    auto screen = present();
    ASSERT_TRUE(showsSignInPage(*screen));
    click(*screen, "approve");
    ASSERT_TRUE(waitForFinish());
    // Without this check the last one could pass on an item that was never stored.
    ASSERT_FALSE(storedItem().isEmpty());

    // Read before the revocation, so this second object holds the refresh token that the provider
    // is about to refuse.
    auto restored = GTMOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kItem, kClientID, kClientSecret);
    GTMOAuth2ViewControllerTouch::revokeTokenForGoogleAuthentication(delegate->finish.auth);
    // The revocation goes out in the background. The test waits until the fake has received it, or
    // the refresh below might get there first and be granted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QJsonObject &r : fake.requests())
                if (r.value(QStringLiteral("path")).toString() == QLatin1String("/o/oauth2/revoke"))
                    return true;
            return false;
        },
        workWaitMs()));

    URLRequest request;
    request.url = fake.url(QStringLiteral("/echo"));
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. One level could not tell "not yet" from "succeeded".
    std::optional<std::optional<Error>> result;
    // The restored authentication has no access token, so it must refresh before it can authorize
    // the request, and that refresh is what gets refused.
    restored->authorizeRequest(request, [&](const std::optional<Error> &error) { result = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, workWaitMs()));
    EXPECT_TRUE(result->has_value());
    // The refusal also takes away the refresh token's use in memory, so the object does not go on
    // claiming that it can authorize.
    EXPECT_FALSE(restored->canAuthorize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItem().isEmpty(); }, workWaitMs()));
}

} // namespace tw::test
