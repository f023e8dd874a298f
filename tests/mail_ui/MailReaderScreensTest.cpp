// The header list, the reader and the attachment screens in both idioms,
// driven by clicks against the fixture Dovecot: pages of headers, what the
// reader shows and refuses to load, flags, saved attachments and the print
// hand-off to the home menu.
#include "../mail/CutMails.h"
#include "../mail/MailPeers.h"
#include "mail/IMAPEngineManager.h"
#include "mail/TextEncoding.h"
#include "mail/ui/AttachmentListViewController.h"
#include "mail/ui/AttachmentViewController.h"
#include "mail/ui/HeaderListViewController.h"
#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/MailPrintHost.h"
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/MailViewController.h"
#include "mail/ui/PartsContainerView.h"
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QSslCertificate>
#include <QTest>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <atomic>

namespace tw::test {
namespace {

// Runs doveadm with the fixture's conf file put before args and returns its output. A null input
// means that nothing is fed to the command; a QByteArray that is empty but not null still goes
// through runWithInput. A nonzero exit is recorded as a failed expectation with the command and
// its output, and the function returns all the same, so the caller goes on.
QByteArray doveadm(const QStringList &args, const QByteArray &input = {})
{
    QByteArray out;
    const QStringList all = QStringList{QStringLiteral("-c"), dovecot().dir() + QStringLiteral("/conf")} + args;
    const int code =
        input.isNull() ? run(QStringLiteral("doveadm"), all, &out) : runWithInput(QStringLiteral("doveadm"), all, input, &out);
    EXPECT_EQ(code, 0) << "doveadm " << args.join(' ').toStdString() << ": " << out.toStdString();
    return out;
}

// A message as the mail tests write it: header lines, then the body.
QByteArray message(const QString &subject, const QString &to, const QByteArray &contentType, const QByteArray &body, int hour = 0,
                   const QString &cc = {})
{
    QByteArray m = "From: sender@example.org\r\n";
    // A null subject leaves the header out altogether, while an empty one that is not null would
    // write a bare "Subject: " line. The Reader mailbox passes QString() for its plain text
    // message to get a mail without the header.
    if (!subject.isNull())
        m += "Subject: " + subject.toUtf8() + "\r\n";
    m += "To: " + to.toUtf8() + "\r\n";
    if (!cc.isEmpty())
        m += "Cc: " + cc.toUtf8() + "\r\n";
    // Hours are added to midnight UTC of 1 March 2012, so hour 30 gives 2 March, 06:00. Fixed
    // dates keep the order of the messages the same in each run, and a higher hour means a newer
    // message.
    const QDateTime date = QDateTime(QDate(2012, 3, 1), QTime(0, 0), Qt::UTC).addSecs(hour * 3600);
    m += "Date: " + date.toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    // The empty line ends the headers and the body follows unchanged. A multipart body therefore
    // has to bring its own boundary lines, and they have to match the boundary named in
    // contentType.
    m += "MIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n\r\n" + body;
    return m;
}

// Saves the messages one after the other, so the list's order is the order in which the server
// receives them. Pass create = false for a mailbox that exists: creating it again makes doveadm
// fail, and doveadm() above turns that into a failed expectation.
void fillMailbox(const QString &name, const QList<QByteArray> &messages, bool create = true)
{
    if (create)
        doveadm({QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-u"), QStringLiteral("alice"), name});
    for (const QByteArray &m : messages)
        doveadm({QStringLiteral("save"), QStringLiteral("-u"), QStringLiteral("alice"), QStringLiteral("-m"), name}, m);
}

// Subject, recipient and date all follow i, which counts from 1. Message 100 is dated 100 hours
// after the base, 5 March, 04:00, so the highest number is the newest message; the tests look for
// it at the top of the header list.
QList<QByteArray> numbered(int count)
{
    QList<QByteArray> list;
    for (int i = 1; i <= count; ++i)
        list << message(QStringLiteral("Numbered %1").arg(i), QStringLiteral("to%1@example.org").arg(i), "text/plain", "body\r\n",
                        i);
    return list;
}

// Gives null while something other than an attachment screen is on top, so callers can poll it
// until the screen has been pushed. shared_from_this joins the ownership that already exists; a
// new shared_ptr made from the raw pointer would delete the controller a second time.
std::shared_ptr<AttachmentViewController> attachmentScreen(NavigationController *column)
{
    auto *top = dynamic_cast<AttachmentViewController *>(column->topViewController());
    return top ? std::static_pointer_cast<AttachmentViewController>(top->shared_from_this()) : nullptr;
}

// The fixed seed makes each call return the same 5000 bytes. The mailbox is filled from one call
// and the saved file is compared with another, so a changing seed would break that comparison. The
// values run over the whole range of a byte, zero and line ends included, so a text conversion on
// the way would show.
QByteArray attachmentBytes()
{
    QByteArray bytes(5000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// One part of a multipart body whose boundary is "b". The closing "--b--" is left to the caller,
// so that several parts can be strung together. The base64 text is a single line: 5000 bytes
// become 1667 groups of four, 6668 characters.
QByteArray attachmentPart(const QByteArray &disposition, const QByteArray &bytes)
{
    return "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; " + disposition +
        "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + bytes.toBase64() + "\r\n";
}

// The messages of a mailbox of these tests (the fixture's "Sent" exists already).
QList<QByteArray> mailboxContents(const QString &name)
{
    // An unknown name falls through to the empty list at the end, which prepareMailbox takes as
    // "nothing to write". The numbers in the count mailboxes are chosen around the list's paging,
    // which the first test traces.
    if (name == QLatin1String("Thirty"))
        return numbered(30);
    if (name == QLatin1String("Hundred"))
        return numbered(100);
    if (name == QLatin1String("Ten"))
        return numbered(10);
    if (name == QLatin1String("Reader")) {
        // The plain side and the HTML side differ in their text, so a test can tell from the page
        // which of the two the reader chose.
        const QByteArray alternative = "--a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain side\r\n"
                                       "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML side</p>\r\n--a--\r\n";
        return {
            message(QStringLiteral("Both parts"), QStringLiteral("a@example.org, b@example.org, c@example.org"),
                    "multipart/alternative; boundary=\"a\"", alternative, 1, QStringLiteral("cc@example.org")),
            message(QString(), QStringLiteral("a@example.org"), "text/plain; charset=utf-8", "Only plain text \xc3\xbc\r\n", 2),
            message(QStringLiteral("Japanese"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                    "<p>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x9c\xac\xe6\x96\x87</p>\r\n", 3),
            message(QStringLiteral("Scripted"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                    "<p id=\"t\">Original body</p><script>document.getElementById('t').textContent = 'Rewritten';"
                    "</script>\r\n",
                    4),
            message(QStringLiteral("No copies"), QStringLiteral("a@example.org"), "text/plain", "plain\r\n", 5),
        };
    }
    if (name == QLatin1String("Sent"))
        return {message(QStringLiteral("Went out"), QStringLiteral("first@example.org, second@example.org"), "text/plain",
                        "sent\r\n", 6)};
    // The text is part 1, so the three attachments are parts 2, 3 and 4. The second name tries to
    // climb out of the folder, and the third holds %00, which decodes to a NUL character in the
    // middle of the name. The part numbers matter: names that cannot be used are replaced by ones
    // built from them.
    if (name == QLatin1String("Attached"))
        return {message(QStringLiteral("Files"), QStringLiteral("a@example.org"), "multipart/mixed; boundary=\"b\"",
                        "--b\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n" +
                            attachmentPart("filename=\"report.bin\"", attachmentBytes()) +
                            attachmentPart("filename=\"../../x\"", "escape") +
                            attachmentPart("filename*=utf-8''nul%00name", "nul") + "--b--\r\n",
                        7)};
    // Matched by its beginning because the test adds the idiom's number. It expunges one of the
    // two messages, so each idiom needs a mailbox of its own.
    if (name.startsWith(QLatin1String("Doomed")))
        return {message(QStringLiteral("Goes away"), QStringLiteral("a@example.org"), "text/plain", "gone\r\n", 8),
                message(QStringLiteral("Stays"), QStringLiteral("a@example.org"), "text/plain", "stays\r\n", 9)};
    return {};
}

// Writes a mailbox of these tests on its first use in the test process
// (a test that writes its own mailbox has none here).
void prepareMailbox(const QString &name)
{
    // Shared by all tests of the process. Both idioms open the same mailboxes, and filling one
    // twice would fail at its creation or, for "Sent", store the message a second time and upset
    // the counts.
    static QSet<QString> written;
    const QList<QByteArray> contents = mailboxContents(name);
    if (written.contains(name) || contents.isEmpty())
        return;
    // "Sent" is passed with create = false, since the server has it from the start.
    written.insert(name);
    fillMailbox(name, contents, name != QLatin1String("Sent"));
}

// The home menu as the mail screens see it: element 0, recording the print calls.
class RecordingHome : public ViewController, public MailPrintHost {
public:
    void setMailBodyViewController(std::shared_ptr<MailBodyViewController> r) override { reader = std::move(r); }
    // Keeps the arguments of the latest call and counts the calls, so a test can check both what
    // was handed over and that it happened once. Nothing is printed here.
    void printActionMail(MailHeaderPtr h, const QString &htmlText, const QString &plainText, QObject *view) override
    {
        header = std::move(h);
        html = htmlText;
        plain = plainText;
        webView = view;
        ++mailCalls;
    }
    void printActionMailAttachment(const QString &name, QObject *view) override
    {
        attachmentName = name;
        webView = view;
        ++attachmentCalls;
    }
    std::shared_ptr<MailBodyViewController> reader;
    MailHeaderPtr header;
    QString html, plain, attachmentName;
    // Only compared with the address of a web view, not used to reach into it, so it does not
    // matter who owns the view.
    QObject *webView = nullptr;
    int mailCalls = 0, attachmentCalls = 0;
};

class MailReaderScreens : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
        Clock::setCurrent(nullptr);
        // Idiom and orientation belong to the whole process and are set before the window and its
        // controllers are built. The pad starts in landscape, where list and reader stand side by
        // side; the portrait layout with its popover has a test of its own, which turns the pad
        // itself.
        Device::setIdiom(GetParam());
        Device::setOrientation(isPad() ? UIInterfaceOrientation::LandscapeLeft : UIInterfaceOrientation::Portrait);
        manager = std::make_shared<IMAPEngineManager>();
        // The CA is given to this manager alone, so the process-wide TLS configuration stays as it
        // is.
        manager->addCaCertificates(QSslCertificate::fromPath(dovecot().caFile()));
        window = std::make_unique<Window>();
        home = std::make_shared<RecordingHome>();
        nav = std::make_shared<NavigationController>(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave alerts open; they are closed first,
        // so that they do not lie over the screens of the next test.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Lets running transitions end before the controllers they move are released.
        person.waitForStillScreen();
        nav.reset();
        reader.reset();
        split.reset();
        list.reset();
        window.reset();
        // Objects given to deleteLater are destroyed by an event that would otherwise wait for the
        // event loop. Sending those events here destroys them now, while the idiom they were built
        // for is still set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
        Device::setOrientation(UIInterfaceOrientation::Portrait);
    }
    static bool isPad() { return GetParam() == UIUserInterfaceIdiom::Pad; }

    // The header list of a mailbox as the mailbox list opens it: with its
    // first page, pushed (phone) or in the left column beside the reader (pad).
    std::shared_ptr<HeaderListViewController> openMailbox(const QString &name, const QStringList &flags = {})
    {
        const IMAPMailbox mailbox(QVariantMap{
            {IMAPMailboxInternalNameKey, name}, {IMAPMailboxPathComponentsKey, QStringList{name}}, {IMAPMailboxFlagsKey, flags}});
        // Has to come before the login below, which reads the first page: a mailbox filled
        // afterwards would be missing from it.
        prepareMailbox(name);
        std::optional<QVariantMap> first;
        // Reads the first page as a job of the engine manager. The job holds copies of the account
        // and the mailbox, while the callback writes to the local variable first, which is why the
        // function waits here until the page has arrived.
        manager->run<QVariantMap>(
            home.get(),
            [account = dovecot().account(), mailbox](IMAPEngineManager &m) {
                QVariantMap page = m.mailBoxViewController_Login(account, mailbox);
                m.logout();
                return page;
            },
            [&first](QVariantMap page) { first = page; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, workWaitMs()));
        list = std::make_shared<HeaderListViewController>(manager->engine(), first->value(PageHeadersKey).toList(),
                                                          first->value(PageHeadersCountKey).toInt());
        list->setEngineManager(manager);
        list->setMailbox(mailbox);
        list->setAccountInfo(dovecot().account());
        list->setTitle(name);
        // On pad the reader exists from the start, in the right column, and list, reader and split
        // view are told of each other before the split view is pushed. On phone the member reader
        // stays null, and a new reader is pushed for each message; the helpers below branch on
        // this.
        if (isPad()) {
            reader = std::make_shared<MailBodyViewController>(manager->engine(), IMAPMessageStructure());
            reader->setEngineManager(manager);
            split = std::make_shared<MailSplitViewController>();
            auto left = std::make_shared<NavigationController>(list);
            reader->setMasterNavigationController(left);
            split->setLeftViewController(left);
            split->setRightViewController(std::make_shared<NavigationController>(reader));
            split->setMailBodyViewController(reader);
            list->setMailSplitViewController(split);
            list->setMailBodyViewController(reader);
            reader->setMailSplitViewController(split);
            nav->pushViewController(split, false);
        } else {
            nav->pushViewController(list, false);
        }
        // The list may still be at work after it has been pushed. Waiting here means that a test's
        // first tap meets an idle list, and that a later isBusy() is due to what the test did.
        EXPECT_TRUE(person.until([&] { return !list->isBusy(); }));
        return list;
    }

    // Taps the row showing text and waits for the reader to show the message.
    std::shared_ptr<MailBodyViewController> openMessage(const QString &rowText, const QString &subjectShown)
    {
        EXPECT_TRUE(person.tap(rowText));
        return untilReaderShows(subjectShown);
    }
    // Waits for the reader to show the message of that subject.
    std::shared_ptr<MailBodyViewController> untilReaderShows(const QString &subjectShown)
    {
        // On phone the reader is looked up anew at each poll, since it is pushed only after the
        // tap; on pad it is the one fixed reader. The title can change before the page has been
        // drawn, so a test that looks at the body has to wait with untilBody or canPrint as well.
        // If the reader already shows that subject, the wait ends at once.
        std::shared_ptr<MailBodyViewController> shown;
        EXPECT_TRUE(person.until([&] {
            shown = isPad() ? reader : topReader();
            return shown && shown->isViewLoaded() && shown->titleLabel()->text() == subjectShown;
        })) << "no reader showing "
            << subjectShown.toStdString();
        return shown;
    }
    // Scrolls the header list to its end, where the footer is, or to its top.
    void scrollList(bool toEnd)
    {
        TableView *table = list->tableView();
        // A list shorter than its view would give a negative offset: 300 of content in a view of
        // 500 comes to -200. The lower bound of 0 leaves such a list at its top.
        const float end = std::max(0.0f, table->contentSize().height - table->bounds().size.height);
        table->setContentOffset(CGPointMake(0, toEnd ? end : 0), false);
    }

    // Null unless a reader is the top controller, which lets untilReaderShows poll it while the
    // push is still to come.
    std::shared_ptr<MailBodyViewController> topReader() const
    {
        auto *top = dynamic_cast<MailBodyViewController *>(nav->topViewController());
        return top ? std::static_pointer_cast<MailBodyViewController>(top->shared_from_this()) : nullptr;
    }

    // What a script of our own (not the page's) reads in the web view.
    QString evaluate(WebView *view, const QString &script)
    {
        std::optional<QString> result;
        // The application world is kept apart from the page's own scripts but shares the document
        // with them, so these scripts can read the page without the page seeing their variables.
        // The answer arrives later through the event loop, hence the wait.
        view->engineView()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                                  [&result](const QVariant &v) { result = v.toString(); });
        EXPECT_TRUE(person.until([&] { return result.has_value(); }));
        return result.value_or(QString());
    }
    // Waits until the script reads expected in the reader's page (the page loads on its own time).
    ::testing::AssertionResult untilPage(MailBodyViewController &r, const QString &script, const QString &expected)
    {
        QString last;
        // The script runs again at each poll, because the page may be replaced between two of
        // them. The last answer is kept for the failure message, and it is trimmed, so line breaks
        // around the body text do not count.
        if (person.until([&] { return (last = evaluate(r.webview(), script).trimmed()) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << script.toStdString() << " reads \"" << last.toStdString() << "\"";
    }
    // Taps "Load remote content" and waits for the page it loads in place of
    // the one shown, which stays complete until the new one begins.
    ::testing::AssertionResult allowRemoteContent(MailBodyViewController &r)
    {
        // The mark sits on the window of the page now shown, and a newly loaded page starts
        // without it. The script therefore answers "the page before" until the new page is in
        // place and its readyState after that; readyState alone would read "complete" from the old
        // page at once.
        evaluate(r.webview(), QStringLiteral("window.shownBefore = true"));
        if (auto tapped = person.tap(QStringLiteral("Load remote content")); !tapped)
            return tapped;
        return untilPage(r, QStringLiteral("window.shownBefore ? 'the page before' : document.readyState"),
                         QStringLiteral("complete"));
    }
    ::testing::AssertionResult untilBody(MailBodyViewController &r, const QString &expected)
    {
        return untilPage(r, QStringLiteral("document.body ? document.body.innerText : ''"), expected);
    }

    ClickDriver person;
    std::shared_ptr<IMAPEngineManager> manager;
    std::unique_ptr<Window> window;
    std::shared_ptr<RecordingHome> home;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<MailBodyViewController> reader;
    std::shared_ptr<MailSplitViewController> split; // pad
    std::shared_ptr<HeaderListViewController> list;

    // Back from a phone reader to the header list (the pad's reader stays).
    void backToList()
    {
        if (!isPad()) {
            nav->popViewControllerAnimated(false);
            person.settle();
        }
    }
    // The Print button of the message on show: the phone reader's, the pad container's.
    bool printEnabled(const MailBodyViewController &shown) const
    {
        return isPad() ? split->printButton()->isEnabled() : shown.printButton()->isEnabled();
    }
    // Whether a colour shows anywhere in the web view as drawn (give or take rounding).
    static bool drawn(WebView *view, const QColor &colour)
    {
        // Works on the pixels of the grabbed view, since the document cannot tell whether
        // something was painted. One matching pixel is enough, so tests pick colours that occur
        // nowhere else in their page. The differences of the three channels are added up: 3 off in
        // each makes 9 and matches, 4 off in each makes 12 and does not.
        const QImage shot = view->grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
                    12)
                    return true;
            }
        }
        return false;
    }
};

TEST_P(MailReaderScreens, PagesOfHeadersGrowByTwentyFiveUntilTheMailboxIsListed)
{
    struct Case {
        const char *mailbox;
        int rowsAtOpen;
        // For "Hundred" the list opens with 50 rows and a footer naming 50 more; the first tap
        // gives 75 rows and a footer of 25, the second gives 100 and removes the footer. "Thirty"
        // is listed whole at once, although it holds more than one step of 25.
        QList<int> restShownAfterTaps; // the footer's count at open and after each tap; empty: no footer
    };
    const Case cases[] = {
        {"Thirty", 30, {}},
        {"Hundred", 50, {50, 25}},
        {"Ten", 10, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mailbox);
        openMailbox(QString::fromLatin1(c.mailbox));
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), c.rowsAtOpen);
        // The newest message has the highest number and stands at the top. With 50 rows open that
        // is message 100; in the two smaller mailboxes the number of rows is also the highest
        // number.
        EXPECT_TRUE(person.sees(QStringLiteral("Numbered %1").arg(c.rowsAtOpen == 50 ? 100 : c.rowsAtOpen)));
        int rows = c.rowsAtOpen;
        for (int rest : c.restShownAfterTaps) {
            ASSERT_NE(list->tableView()->tableFooterView(), nullptr);
            // The footer lies below the last row, so the list has to be at its end before the
            // footer can be seen and tapped; each added page pushes it down again.
            scrollList(true);
            EXPECT_TRUE(person.untilSees(QStringLiteral("%1 more messages").arg(rest)));
            ASSERT_TRUE(person.tap(QStringLiteral("Load More Messages…")));
            rows += 25;
            EXPECT_TRUE(person.until([&] { return list->tableView()->numberOfRowsInSection(0) == rows; }));
        }
        EXPECT_EQ(list->tableView()->tableFooterView(), nullptr);
        EXPECT_EQ(list->headerList().size(), rows);
        // Back to the home screen, so that the next mailbox is pushed onto the same stack as the
        // first.
        nav->popToRootViewControllerAnimated(false);
    }
}

// A message tapped while the next page of headers is read opens once that
// read is done: the tap is not lost to the read.
TEST_P(MailReaderScreens, AMessageTappedWhileAPageIsReadOpensAfterTheRead)
{
    openMailbox(QStringLiteral("Hundred"));
    // The engine's worker is held, so the page read asked for next waits.
    auto held = std::make_shared<std::atomic_bool>(true);
    // Lets the worker go on each way out of the test, a failed assertion included; otherwise the
    // job below would loop without end. The flag is shared with the job because the job may still
    // read it after this function has returned.
    const auto release = qScopeGuard([held] { *held = false; });
    manager->run<int>(
        home.get(),
        [held](IMAPEngineManager &) {
            while (*held)
                QThread::msleep(10);
            return 0;
        },
        [](int) {});
    scrollList(true);
    ASSERT_TRUE(person.tap(QStringLiteral("Load More Messages…")));
    // Shows that the page read is really waiting when the row is tapped; without this check the
    // test could pass with a read that had already ended.
    ASSERT_TRUE(list->isBusy());
    scrollList(false);
    ASSERT_TRUE(person.tap(QStringLiteral("Numbered 100")));
    *held = false;
    EXPECT_TRUE(untilReaderShows(QStringLiteral("Numbered 100")));
    // 50 rows at opening and 25 from the read that was held back: the tap did not cancel the read
    // either.
    EXPECT_EQ(list->headerList().size(), 75);
}

TEST_P(MailReaderScreens, SentMailboxesShowRecipientsAndMissingSubjectsSayso)
{
    // By the \Sent flag, and by the name when the server gives no flag.
    for (const QStringList &flags : {QStringList{QStringLiteral("\\Sent")}, QStringList{}}) {
        openMailbox(QStringLiteral("Sent"), flags);
        EXPECT_TRUE(person.sees(QStringLiteral("first@example.org")));
        EXPECT_FALSE(person.sees(QStringLiteral("sender@example.org")));
        nav->popToRootViewControllerAnimated(false);
    }
    openMailbox(QStringLiteral("Reader"));
    EXPECT_TRUE(person.sees(QStringLiteral("sender@example.org")));
    EXPECT_TRUE(person.sees(QStringLiteral("< No Subject >")));
}

TEST_P(MailReaderScreens, TheReaderShowsHtmlOverPlainTheRecipientsAndPlainTextAsUtf8)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("Both parts"), QStringLiteral("Both parts"));
    ASSERT_TRUE(shown);
    // The header separates the addresses with a comma and a space, while the label joins them with
    // a bare comma.
    EXPECT_EQ(shown->receiverLabel()->text(), QStringLiteral("a@example.org,b@example.org,c@example.org"));
    EXPECT_EQ(shown->ccReceiverLabel()->text(), QStringLiteral("cc@example.org"));
    EXPECT_TRUE(untilBody(*shown, QStringLiteral("HTML side")));

    if (!isPad())
        nav->popViewControllerAnimated(false);
    // List and reader use the same placeholder for a missing subject, so the one text serves as
    // the row to tap and as the title to wait for.
    shown = openMessage(QStringLiteral("< No Subject >"), QStringLiteral("< No Subject >"));
    ASSERT_TRUE(shown);
    // The mail holds the letter as the two bytes C3 BC. Read as Latin-1 they would show as two
    // characters, so the single letter proves that the text was taken as UTF-8.
    EXPECT_TRUE(untilBody(*shown, QStringLiteral("Only plain text ü")));
    EXPECT_TRUE(untilPage(*shown, QStringLiteral("document.characterSet"), QStringLiteral("UTF-8")));
    EXPECT_FALSE(shown->attachmentButton()->isEnabled());
}

TEST_P(MailReaderScreens, AChosenEncodingReencodesTheHtmlAndAnUnfitOneFallsBackToUtf16)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("Japanese"), QStringLiteral("Japanese"));
    ASSERT_TRUE(shown);
    const QString japanese = QStringLiteral("日本語の本文");
    EXPECT_TRUE(untilBody(*shown, japanese));
    // The encoding screen's choice, as it posts it.
    auto choose = [&](StringEncoding e) {
        // Posted without a sender, so the reader has to act on the user info alone. The number is
        // nested: the outer key leads to a map, and that map holds the encoding under KeyEncoding.
        NotificationCenter::defaultCenter().post(MailBodyStructureEncodingNotification, nullptr, {},
                                                 {{KeyESVCDictionary, QVariantMap{{KeyEncoding, int(e)}}}});
    };
    choose(StringEncoding::ShiftJIS);
    // Both checks are needed. The character set shows that the page was written anew in the chosen
    // encoding, and the unchanged text shows that its bytes agree with the character set the page
    // declares.
    EXPECT_TRUE(untilPage(*shown, QStringLiteral("document.characterSet"), QStringLiteral("Shift_JIS")));
    EXPECT_TRUE(untilBody(*shown, japanese));

    // ASCII has no form for the text: UTF-16, the user told, and never the previous page.
    choose(StringEncoding::ASCII);
    // Six Japanese characters cannot be written in ASCII, so this choice has to take the fallback.
    // The alert comes first, then the same two checks as before, now for UTF-16.
    EXPECT_TRUE(
        person.untilSees(QStringLiteral("The text does not fit the chosen encoding, so it is shown as Unicode (UTF-16).")));
    EXPECT_TRUE(untilPage(*shown, QStringLiteral("document.characterSet"), QStringLiteral("UTF-16LE")));
    EXPECT_TRUE(untilBody(*shown, japanese));
}

TEST_P(MailReaderScreens, PageScriptsDoNotRunAndRemoteContentWaitsForTheUser)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("Scripted"), QStringLiteral("Scripted"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(untilBody(*shown, QStringLiteral("Original body")));
    person.pause(500); // a script would have run by the time the page shows
    EXPECT_TRUE(untilBody(*shown, QStringLiteral("Original body")));

    // A loopback image is fetched only once the user asks for this message's remote content.
    const QString served = tidewrenHome() + QStringLiteral("/served");
    QDir().mkpath(served);
    const QString image = QStringLiteral("reader-remote-content.png"); // this test's own path on the peer
    QImage pixel(4, 4, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(served + QLatin1Char('/') + image));
    // The peer's first output line is used as the port in the addresses below, its second as the
    // path of its request log. The folder is filled before the peer starts.
    Peer http(QStringLiteral("http-files.sh"), {served});
    ASSERT_TRUE(http.started()) << http.error().toStdString();
    // Both idioms run against the same server, and a mailbox can be created only once, so the
    // idiom's number goes into the name.
    const QString box = QStringLiteral("Remote%1").arg(int(GetParam()));
    fillMailbox(box,
                {message(QStringLiteral("Remote image"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                         QStringLiteral("<p>Picture</p><img src=\"http://127.0.0.1:%1/%2\">\r\n")
                             .arg(http.lines().value(0), image)
                             .toUtf8())});
    // Opens the log again at each call, so it sees the requests written since the last one; a log
    // that cannot be opened counts as empty.
    auto requests = [&] {
        QFile log(http.lines().value(1));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    nav->popToRootViewControllerAnimated(false);
    openMailbox(box);
    shown = openMessage(QStringLiteral("Remote image"), QStringLiteral("Remote image"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(untilBody(*shown, QStringLiteral("Picture")));
    // An image that was blocked or failed is "complete" too. Waiting for this means that the image
    // has had its chance to load before the log is searched for a request.
    EXPECT_TRUE(untilPage(*shown, QStringLiteral("String(document.images[0].complete)"), QStringLiteral("true")));
    EXPECT_FALSE(requests().contains(image.toUtf8()));
    ASSERT_TRUE(allowRemoteContent(*shown));
    EXPECT_TRUE(person.until([&] { return requests().contains(image.toUtf8()); }));
    // "complete" would not do here, as it holds for a failed image as well; a natural width above
    // 0 needs an image that was fetched and decoded.
    EXPECT_TRUE(untilPage(*shown, QStringLiteral("String(document.images[0].naturalWidth > 0)"), QStringLiteral("true")));
}

// The page never leaves the message: a refresh goes nowhere, before or
// after remote content is let in, and a tapped link opens outside the
// program while the message stays.
TEST_P(MailReaderScreens, AMessageNeverNavigatesTheReader)
{
    const QString served = tidewrenHome() + QStringLiteral("/served-navigation");
    QDir().mkpath(served);
    writeFile(served + QStringLiteral("/refreshed.html"), "<html><head><title>Refreshed</title></head></html>");
    writeFile(served + QStringLiteral("/linked.html"), "<html><head><title>Linked</title></head></html>");
    Peer http(QStringLiteral("http-files.sh"), {served});
    ASSERT_TRUE(http.started()) << http.error().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(http.lines().value(0));
    auto requests = [&] {
        QFile log(http.lines().value(1));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QList<QUrl> opened;
    // Stands in for the system's way of opening addresses. It records each one and returns true,
    // so no browser starts and the test can compare the list exactly.
    Application::sharedApplication().setURLOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    const QColor linkColour(0xcc, 0xdd, 0xee);
    const QString box = QStringLiteral("Navigating%1").arg(int(GetParam()));
    // Both uses of %1 are filled with the same base address by the one arg call. The link is a
    // block over 90 percent of the view's height, coloured #cde, the short form of linkColour, so
    // drawn() can find it and a tap on the view needs no exact spot.
    fillMailbox(box,
                {message(QStringLiteral("Navigating"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                         QStringLiteral("<html><head><meta http-equiv=\"refresh\" content=\"0;url=%1refreshed.html\">"
                                        "</head><body style='margin:0'><a href=\"%1linked.html\" style=\"display:"
                                        "block;height:90vh;background:#cde\">The sender's page</a></body></html>\r\n")
                             .arg(base)
                             .toUtf8())});
    openMailbox(box);
    auto shown = openMessage(QStringLiteral("Navigating"), QStringLiteral("Navigating"));
    ASSERT_TRUE(shown);
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote content allowed" : "remote content blocked");
        if (remote) {
            ASSERT_TRUE(allowRemoteContent(*shown));
        }
        // Printable and painted are both asked for: the page has to be on the screen before the
        // pause starts, or the pause might pass before the refresh had its turn.
        ASSERT_TRUE(person.until([&] { return shown->canPrint() && drawn(shown->webview(), linkColour); }));
        person.pause(500); // a refresh of no delay would have gone by now
        // The view still holds the message's own address; had the refresh been followed, its
        // address would stand here.
        EXPECT_EQ(shown->webview()->url(), shown->messageURL());
        EXPECT_TRUE(drawn(shown->webview(), linkColour));
    }
    // Comes after the round with remote content let in, so the link is tried in the state that
    // allows the page the most.
    ASSERT_TRUE(person.tap(shown->webview()));
    ASSERT_TRUE(person.until([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(base + QStringLiteral("linked.html"))});
    person.pause(500);
    EXPECT_EQ(shown->webview()->url(), shown->messageURL());
    EXPECT_TRUE(shown->canPrint());
    // The server's log is the outside evidence: neither page was fetched, not even in the
    // background. The linked address went to the opener alone, which does not fetch it.
    EXPECT_FALSE(requests().contains("refreshed.html")) << requests().toStdString();
    EXPECT_FALSE(requests().contains("linked.html")) << requests().toStdString();
    Application::sharedApplication().setURLOpener({});
}

// A link that asks for a window of its own is a link as any other: a web or
// mail address opens outside the program, and the message stays.
TEST_P(MailReaderScreens, ALinkForANewWindowOpensOutsideAndTheMessageStays)
{
    QList<QUrl> opened;
    Application::sharedApplication().setURLOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    // Nothing has to answer at these addresses, since the opener only records them. The two stand
    // for the kinds of link that are let out, web and mail.
    const QUrl web(QStringLiteral("http://127.0.0.1:9/linked.html")), mail(QStringLiteral("mailto:harbour@example.org"));
    const QColor webColour(0xcc, 0xdd, 0xee), mailColour(0xee, 0xdd, 0xcc);
    const QString box = QStringLiteral("NewWindow%1").arg(int(GetParam()));
    fillMailbox(box,
                {message(QStringLiteral("New window"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                         QStringLiteral("<html><body style='margin:0'>"
                                        "<a href='%1' target='_blank' style='display:block;height:45vh;background:%2'>web</a>"
                                        "<a href='%3' target='_blank' style='display:block;height:45vh;background:%4'>mail</a>"
                                        "</body></html>\r\n")
                             .arg(web.toString(), webColour.name(), mail.toString(), mailColour.name())
                             .toUtf8())});
    openMailbox(box);
    auto shown = openMessage(QStringLiteral("New window"), QStringLiteral("New window"));
    ASSERT_TRUE(shown);
    // Waits for the colour of the lower link, so that the wait ends with the second block painted
    // and not just the first.
    ASSERT_TRUE(person.until([&] { return shown->canPrint() && drawn(shown->webview(), mailColour); }));
    const QRect page = shown->webview()->rect();
    // The links cover 0 to 45 and 45 to 90 percent of the height. The tapped strip is a tenth of
    // the page high, so a start at 0.1 covers 10 to 20 percent, inside the web link, and a start
    // at 0.6 covers 60 to 70, inside the mail link. On a page of 600 these are 60 to 120 and 360
    // to 420.
    for (const auto &[link, top] : {std::pair{web, 0.1}, std::pair{mail, 0.6}}) {
        SCOPED_TRACE(link.toString().toStdString());
        // Emptied for each link, so that the list compared below holds what this tap opened and
        // nothing from the round before.
        opened.clear();
        const int y = int(page.height() * top);
        ASSERT_TRUE(person.tap(Spot{shown->webview()->engineView(), QRect(0, y, page.width(), page.height() / 10), {}}));
        ASSERT_TRUE(person.until([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QList<QUrl>{link});
        EXPECT_EQ(shown->webview()->url(), shown->messageURL());
        EXPECT_TRUE(shown->canPrint());
    }
    Application::sharedApplication().setURLOpener({});
}

// Stands between a reader's web view and the reader: counts the page's loads
// and the navigations of the page that the reader refused.
class LoadWatch : public WebViewDelegate {
public:
    // Takes the reader's place as delegate and remembers it. Each call is passed on, so the reader
    // behaves as it would without the watch. The reader is held by a plain pointer, so the watch
    // has to go before the reader does.
    explicit LoadWatch(WebView *view) : m_view(view), m_reader(view->delegate()) { view->setDelegate(this); }
    ~LoadWatch() override
    {
        // The QPointer turns null when the web view is destroyed first; then there is no view left
        // to give the delegate back to.
        if (m_view)
            m_view->setDelegate(m_reader);
    }
    bool shouldStartLoadInFrame(WebView *view, const QUrl &url, UIWebViewNavigationType type, bool mainFrame) override
    {
        const bool allowed = m_reader->shouldStartLoadInFrame(view, url, type, mainFrame);
        // The reader decides and the watch only counts. A refusal inside a frame is left out,
        // since the tests ask about navigations of the whole page; the bool adds 1 or 0.
        refused += mainFrame && !allowed;
        return allowed;
    }
    void webViewDidStartLoad(WebView *view) override
    {
        ++started;
        m_reader->webViewDidStartLoad(view);
        if (onStart)
            onStart();
    }
    void webViewDidFinishLoad(WebView *view) override
    {
        ++finished;
        m_reader->webViewDidFinishLoad(view);
    }
    void didFailLoadWithError(WebView *view, const WebError &error) override { m_reader->didFailLoadWithError(view, error); }
    int refused = 0, started = 0, finished = 0;
    std::function<void()> onStart;

private:
    QPointer<WebView> m_view;
    WebViewDelegate *m_reader;
};

// A message that refreshes itself (a refresh naming no address, at once or
// after two seconds) is loaded once: its refresh is refused, and it stays
// drawn and printable.
TEST_P(MailReaderScreens, AMessageThatRefreshesItselfIsLoadedOnce)
{
    // Only gives the test a working screen with a list and, on pad, a reader. The message itself
    // does not come from the server but from the dictionary below.
    openMailbox(QStringLiteral("Ten"));
    for (const char *delay : {"0", "2"}) {
        SCOPED_TRACE(delay);
        // The three entries handed to the reader: the message structure (empty here), the HTML
        // text, and the encoding as a number. The refresh has a delay but no address, so it asks
        // for the page itself once more.
        const QVariantMap dictionary{
            {KeyStructure, QVariant::fromValue(IMAPMessageStructure())},
            {KeyHTMLText,
             QStringLiteral("<html><head><meta http-equiv='refresh' content='%1'></head>"
                            "<body><p>Stays shown</p></body></html>")
                 .arg(QLatin1String(delay))},
            {KeyTextEncoding, int(StringEncoding::Unicode)},
        };
        // The message reaches the reader as the header list hands it over;
        // the watch is in place before the page loads.
        std::shared_ptr<MailBodyViewController> shown;
        std::unique_ptr<LoadWatch> watch;
        if (isPad()) {
            shown = reader;
            // The page before (the empty one the reader opens with) is drawn first.
            ASSERT_TRUE(person.until([&] { return shown->canPrint(); }));
            watch = std::make_unique<LoadWatch>(shown->webview());
            // On pad the fixed reader takes the message from a notification, posted with the list
            // as its sender.
            NotificationCenter::defaultCenter().post(MailBodyStructureIPadNotification, list.get(), {},
                                                     {{KeyHLVCDictionary, dictionary}});
        } else {
            // On phone a reader is made from the same dictionary and pushed, so there is no
            // earlier page to wait for.
            shown = MailBodyViewController::fromMessage(manager->engine(), manager, dictionary);
            nav->pushViewController(shown, false);
            watch = std::make_unique<LoadWatch>(shown->webview());
        }
        ASSERT_TRUE(person.until([&] { return shown->canPrint(); }));
        // The refresh comes once the page has loaded, at once or two seconds later.
        ASSERT_TRUE(person.until([&] { return watch->refused > 0; }));
        EXPECT_TRUE(untilBody(*shown, QStringLiteral("Stays shown")));
        EXPECT_TRUE(shown->canPrint());
        EXPECT_TRUE(printEnabled(*shown));
        // One start and one end in all. On pad the empty page had finished before the watch was
        // set, so it is not in the count; a refresh that got through would make it 2.
        EXPECT_EQ(watch->started, 1);
        EXPECT_EQ(watch->finished, 1);
        EXPECT_EQ(shown->webview()->url(), shown->messageURL());
        // The watch gives the delegate back before the phone's reader is popped, so the reader
        // meets its web view as it left it.
        watch.reset();
        backToList();
    }
}

// HTML mails of 100 KB, 600 KB and 5 MB are shown whole, each after a
// small one, and Print comes on only once the message is drawn: no earlier
// message stays under a new header.
TEST_P(MailReaderScreens, LargeHtmlMailsAreShownAndReplaceTheMessageBefore)
{
    // Builds a page between two marked paragraphs. With size 0 the loop adds nothing, which gives
    // the small mail. Otherwise lines are added until the size is reached, so the body passes it
    // by less than one line. The last paragraph comes after all the filler, so reading it shows
    // that the end of the page arrived.
    const auto html = [](const QString &name, qsizetype size) {
        QByteArray body = "<html><body><p id=first>" + name.toUtf8() + "</p>";
        const QByteArray line = "<p>High water 06:12, low water 12:31, high water 18:40 at the harbour mouth.</p>\r\n";
        while (body.size() < size)
            body += line;
        return body + "<p id=last>End of " + name.toUtf8() + "</p></body></html>\r\n";
    };
    const struct {
        const char *subject;
        qsizetype size;
    } sizes[] = {{"Large 100 KB", 100 * 1024}, {"Large 600 KB", 600 * 1024}, {"Large 5 MB", 5 * 1024 * 1024}};
    QList<QByteArray> mails{message(QStringLiteral("Small before"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                                    html(QStringLiteral("Small before"), 0), 0)};
    // Dated from hour 1 on, after the small mail at hour 0, so the order in the list is fixed.
    for (int i = 0; i < 3; ++i)
        mails << message(QString::fromLatin1(sizes[i].subject), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                         html(QString::fromLatin1(sizes[i].subject), sizes[i].size), i + 1);
    const QString box = QStringLiteral("Large%1").arg(int(GetParam()));
    fillMailbox(box, mails);
    openMailbox(box);
    // The element is missing while the page is still loading; the script then answers with an
    // empty string instead of failing on null, and the poll goes on.
    const QString last = QStringLiteral("document.getElementById('last') ? document.getElementById('last').textContent : ''");
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.subject);
        const QString subject = QString::fromLatin1(s.subject);
        // Each large mail is opened after the small one has been shown whole. The page to be
        // replaced is therefore known, and a page left over from it would read "End of Small
        // before".
        auto shown = openMessage(QStringLiteral("Small before"), QStringLiteral("Small before"));
        ASSERT_TRUE(shown);
        ASSERT_TRUE(untilPage(*shown, last, QStringLiteral("End of Small before")));
        backToList();
        shown = openMessage(subject, subject);
        ASSERT_TRUE(shown);
        // Until it is drawn, Print stays off; then the page is the new message, whole.
        EXPECT_TRUE(person.until([&] {
            // Checked at each poll and not once at the end, because a Print button that came on
            // too early would look right afterwards.
            if (!shown->canPrint()) {
                EXPECT_FALSE(printEnabled(*shown));
            }
            return shown->canPrint();
        }));
        EXPECT_TRUE(untilPage(*shown, last, QStringLiteral("End of ") + subject));
        EXPECT_TRUE(untilPage(*shown, QStringLiteral("document.getElementById('first').textContent"), subject));
        EXPECT_TRUE(printEnabled(*shown));
        backToList();
    }
}

// A mail longer than the reader shows, in HTML or in plain text, shows its
// first part, up to a whole tag or line, and an alert says so; while it is
// being drawn a note says it is being prepared for printing, and the note
// goes once Print comes on.
TEST_P(MailReaderScreens, ALongMailShowsItsFirstPartAndSaysItIsBeingPreparedForPrint)
{
    const qsizetype size = 20 * 1024 * 1024;
    // Appends the line until the text has at least 20 * 1024 * 1024 bytes, then the end. The text
    // therefore exceeds 20 MB by little more than one line, which is why the alert below gives its
    // size as "20.0".
    const auto repeated = [size](QByteArray text, const QByteArray &line, const QByteArray &end) {
        while (text.size() < size)
            text += line;
        return text + end;
    };
    const struct {
        const char *subject;
        QByteArray contentType, body;
        QString first; // what the page starts with
        QString alert;
    } mails[] = {
        {"Long HTML", "text/html; charset=utf-8",
         repeated("<html><body><p id=first>Long HTML</p>\r\n",
                  "<p>High water 06:12, low water 12:31, high water 18:40 at the harbour mouth.</p>\r\n",
                  "<p id=last>End</p></body></html>\r\n"),
         "Long HTML", text("MailAlert_MessageCut_Message")},
        {"Long text", "text/plain; charset=utf-8",
         repeated("Long text\r\n", "High water 06:12, low water 12:31, high water 18:40 at the harbour mouth.\r\n", "End\r\n"),
         "Long text", text("MailAlert_PlainTextCut_Message")},
    };
    const QString box = QStringLiteral("Long%1").arg(int(GetParam()));
    fillMailbox(
        box,
        {message(QString::fromLatin1(mails[0].subject), QStringLiteral("a@example.org"), mails[0].contentType, mails[0].body, 1),
         message(QString::fromLatin1(mails[1].subject), QStringLiteral("a@example.org"), mails[1].contentType, mails[1].body,
                 2)});
    openMailbox(box);
    for (const auto &m : mails) {
        SCOPED_TRACE(m.subject);
        const QString subject = QString::fromLatin1(m.subject);
        auto shown = openMessage(subject, subject);
        ASSERT_TRUE(shown);
        // Until it is drawn, the note shows (under the alert) and Print stays
        // off; then the note goes.
        EXPECT_EQ(shown->preparingNote()->text(), text("Mail_PreparingForPrint"));
        // Records that at least one poll met the reader while it was still drawing. Without it the
        // test would pass if the page were ready at the first look and the note had not been shown
        // at all.
        bool notedWhileDrawn = false;
        EXPECT_TRUE(person.until([&] {
            const bool noted = shown->preparingNote()->isVisible();
            if (!shown->canPrint()) {
                EXPECT_TRUE(noted);
                notedWhileDrawn |= noted;
            }
            return shown->canPrint();
        }));
        EXPECT_TRUE(notedWhileDrawn);
        EXPECT_TRUE(shown->preparingNote()->isHidden());
        EXPECT_TRUE(printEnabled(*shown));
        ASSERT_TRUE(person.untilSees(text("MailAlert_MessageCut_Title")));
        const AlertView *alert = AlertView::visibleAlerts().last();
        // The alert's two places take the mail's size and the limit. The limit is shifted right by
        // 20 bits, which divides it by 1024 * 1024 and drops the fraction.
        EXPECT_EQ(alert->message(), m.alert.arg(QStringLiteral("20.0")).arg(MailBodyViewController::kMaxShownCharacters >> 20));
        ASSERT_TRUE(person.tap(QStringLiteral("OK")));
        // The page holds the first part: its start, not its end.
        const QString length = evaluate(shown->webview(), QStringLiteral("String(document.documentElement.innerHTML.length)"));
        // The cut goes back to a whole tag or line, so the length cannot be told exactly. More
        // than half the limit shows that a real first part is there. The 1000 characters above the
        // limit leave room for the markup that the page has around the text.
        EXPECT_GT(length.toLongLong(), MailBodyViewController::kMaxShownCharacters / 2);
        EXPECT_LE(length.toLongLong(), MailBodyViewController::kMaxShownCharacters + 1000);
        EXPECT_TRUE(evaluate(shown->webview(), QStringLiteral("document.body.innerText.slice(0, 40)")).startsWith(m.first));
        // "End" is the last thing in both mails, so its absence from the last 200 characters shows
        // that the tail was cut off.
        EXPECT_FALSE(evaluate(shown->webview(), QStringLiteral("document.body.innerText.slice(-200)")).contains(u"End"));
        backToList();
    }
}

// A local file framed in a mail never reaches the screen, before or after
// the user lets remote content in: a frame the mail carries itself shows its
// colour in the grabbed view, the framed file's colour shows nowhere.
TEST_P(MailReaderScreens, AFramedLocalFileNeverShows)
{
    // The two colours differ by 11 + 111 + 110 = 232 over the three channels, far beyond the 12
    // that drawn() allows, so the one cannot be taken for the other.
    const QColor own(12, 100, 200), framed(23, 211, 90);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile local(dir.filePath(QStringLiteral("local.html")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(QStringLiteral("<html><body style='margin:0;background:%1'>local</body></html>").arg(framed.name()).toUtf8());
    local.close();
    const QString box = QStringLiteral("Framed%1").arg(int(GetParam()));
    // The colour of the mail's own frame is written as rgb(...) because a "#" inside a data:
    // address starts the fragment and would cut the frame's document short. Both values go into
    // one arg call, which fills the places in a single pass, so a percent sign in the file's
    // address is not taken for a place.
    fillMailbox(box,
                {message(QStringLiteral("Framed file"), QStringLiteral("a@example.org"), "text/html; charset=utf-8",
                         QStringLiteral("<iframe src=\"data:text/html,<body style='margin:0;background:%1'>own</body>\" "
                                        "style='width:120px;height:60px;border:0'></iframe>"
                                        "<iframe src='%2' style='width:300px;height:200px;border:0'></iframe>\r\n")
                             .arg(QStringLiteral("rgb(%1,%2,%3)").arg(own.red()).arg(own.green()).arg(own.blue()),
                                  QUrl::fromLocalFile(local.fileName()).toString())
                             .toUtf8())});
    openMailbox(box);
    auto shown = openMessage(QStringLiteral("Framed file"), QStringLiteral("Framed file"));
    ASSERT_TRUE(shown);
    for (bool remoteAllowed : {false, true}) {
        SCOPED_TRACE(remoteAllowed ? "remote content allowed" : "remote content blocked");
        if (remoteAllowed) {
            ASSERT_TRUE(allowRemoteContent(*shown));
        }
        // The frame has had its answer once the page is complete; then it is drawn.
        ASSERT_TRUE(untilPage(*shown, QStringLiteral("document.readyState"), QStringLiteral("complete")));
        // The mail's own frame is the control. Once its colour is on the screen, frames are being
        // painted, and only then does the missing colour of the file mean anything; a view that
        // was still blank would pass as well.
        ASSERT_TRUE(person.until([&] { return drawn(shown->webview(), own); }));
        person.pause(500);
        EXPECT_TRUE(drawn(shown->webview(), own));
        EXPECT_FALSE(drawn(shown->webview(), framed));
    }
}

TEST_P(MailReaderScreens, OnPadTheCcRowMovesOnceAndTheDetailButtonTogglesTheRows)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("No copies"), QStringLiteral("No copies"));
    ASSERT_TRUE(shown);
    // The top edge of the web view is the measure of how many rows stand above it.
    const float withoutCc = shown->webview()->frame().origin.y;
    EXPECT_TRUE(shown->ccContainerView()->isHidden());
    if (!isPad())
        nav->popViewControllerAnimated(false);
    shown = openMessage(QStringLiteral("Both parts"), QStringLiteral("Both parts"));
    // On phone this is another reader than the one measured before, so the two heights are
    // compared only on pad, where one reader moves its rows for each message.
    const float withCc = shown->webview()->frame().origin.y;
    EXPECT_FALSE(shown->ccContainerView()->isHidden());
    if (isPad()) {
        EXPECT_EQ(withCc, withoutCc + MailBodyViewController::kRowHeight);
        ASSERT_TRUE(person.tap(QStringLiteral("Both parts"))); // the same message again: no second move
        // The title is already the one expected, so waiting for it would end at once; the list
        // going idle shows that the message was opened the second time.
        EXPECT_TRUE(person.until([&] { return !list->isBusy(); }));
        EXPECT_EQ(shown->webview()->frame().origin.y, withCc);
    }
    ASSERT_TRUE(person.tap(QStringLiteral("Hide")));
    EXPECT_TRUE(person.untilSees(QStringLiteral("Details")));
    // Collapsed, one row and the title are left above the web view. This holds in both idioms, and
    // "Details" has to bring back the height measured before "Hide".
    EXPECT_EQ(shown->webview()->frame().origin.y,
              shown->titleContainerView()->frame().size.height + MailBodyViewController::kRowHeight);
    ASSERT_TRUE(person.tap(QStringLiteral("Details")));
    EXPECT_TRUE(person.untilSees(QStringLiteral("Hide")));
    EXPECT_EQ(shown->webview()->frame().origin.y, withCc);
}

TEST_P(MailReaderScreens, AnOpenedMessageIsSeenAndAFailedOpenAlertsAndChangesNothing)
{
    const QString box = QStringLiteral("Doomed%1").arg(int(GetParam()));
    openMailbox(box);
    // Taken before anything is opened, so that the later counts are compared with this state and
    // not with a fixed number.
    const auto before = dovecot().seenCount(box);
    // Removes the message on the server after the list has been read. The row stays on the screen
    // while its message is gone, which makes the open fail.
    doveadm({QStringLiteral("expunge"), QStringLiteral("-u"), QStringLiteral("alice"), QStringLiteral("mailbox"), box,
             QStringLiteral("subject"), QStringLiteral("Goes away")});
    ASSERT_TRUE(person.tap(QStringLiteral("Goes away")));
    EXPECT_TRUE(person.untilSees(QStringLiteral("Cannot Open the Message")));
    // The failed open has marked nothing as seen, not even the message that is still there.
    EXPECT_EQ(dovecot().seenCount(box).first, before.first);
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    ASSERT_TRUE(person.untilGone(QStringLiteral("Cannot Open the Message")));

    auto shown = openMessage(QStringLiteral("Stays"), QStringLiteral("Stays"));
    ASSERT_TRUE(shown);
    // One more message is seen than before. The second number is 1 because the expunge left one of
    // the two messages.
    EXPECT_EQ(dovecot().seenCount(box), std::make_pair(before.first + 1, 1));
}

TEST_P(MailReaderScreens, AttachmentsLandInDocumentsUnderNamesOfTheirOwn)
{
    const QString documents = AppHome::documents();
    // Emptied first: names get a number when a file of that name exists, and the complete listing
    // at the end is compared, so files from earlier tests would change both.
    QDir(documents).removeRecursively();
    QDir().mkpath(documents);
    // A file of the user's own under the very name the attachment asks for. The attachment has to
    // move aside to "report (2).bin", and this file has to keep its content.
    QFile user(QDir(documents).filePath(QStringLiteral("report.bin")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("the user's own file");
    user.close();

    openMailbox(QStringLiteral("Attached"));
    auto shown = openMessage(QStringLiteral("Files"), QStringLiteral("Files"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->attachmentButton()->isEnabled());
    ASSERT_TRUE(person.tap(QStringLiteral("Attachments")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("report.bin")));
    ASSERT_TRUE(person.tap(QStringLiteral("report.bin")));
    std::shared_ptr<AttachmentViewController> screen;
    // The navigation controller that holds the reader: the right column on pad, the window's own
    // on phone. Attachment screens are pushed there in both idioms.
    NavigationController *column = shown->navigationController();
    ASSERT_TRUE(person.until([&] {
        screen = attachmentScreen(column);
        return screen != nullptr;
    }));
    EXPECT_EQ(screen->filePath(), QDir(documents).filePath(QStringLiteral("report (2).bin")));
    QFile saved(screen->filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Comparing hashes keeps a failure message short, where 5000 random bytes would fill the log.
    EXPECT_EQ(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(attachmentBytes(), QCryptographicHash::Sha256));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("the user's own file"));
    EXPECT_EQ(screen->kind(), AttachmentViewController::Kind::Unknown);
    EXPECT_TRUE(person.untilSees(QStringLiteral("This attachment cannot be shown here.")));

    // Names that would leave the folder or hide a part of themselves land in it under the part's name.
    for (int row : {1, 2}) {
        // Goes back from the attachment screen to the list of attachments, so that the screen
        // found further down can only be the one this round pushes.
        column->popViewControllerAnimated(false);
        auto *attachments = dynamic_cast<AttachmentListViewController *>(column->topViewController());
        ASSERT_NE(attachments, nullptr);
        TableViewCell *cell = nullptr;
        // The list may not have its cells laid out right after the pop, so the row is asked for
        // until it exists. It is tapped through its cell, because the names in question are not
        // ones to look for on the screen.
        ASSERT_TRUE(person.until([&] {
            return (cell = attachments->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0))) != nullptr;
        }));
        ASSERT_TRUE(person.tap(cell));
        ASSERT_TRUE(person.until([&] {
            screen = attachmentScreen(column);
            return screen != nullptr;
        }));
        EXPECT_EQ(QFileInfo(screen->filePath()).absolutePath(), QFileInfo(documents).absoluteFilePath());
        // Row 0 is part 2 of the mail, since part 1 is the text. Row 1 is therefore part 3 and
        // gives "attachment-3", and row 2 gives "attachment-4".
        EXPECT_EQ(QFileInfo(screen->filePath()).fileName(), QStringLiteral("attachment-%1").arg(row + 2));
    }
    // The whole folder is compared, so an extra copy or a file under one of the odd names would
    // show here.
    EXPECT_EQ(QDir(documents).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("attachment-3"), QStringLiteral("attachment-4"), QStringLiteral("report (2).bin"),
                           QStringLiteral("report.bin")}));
}

// An attachment cut short is said to be cut: no file in Documents, no
// viewer and so nothing to print.
TEST_P(MailReaderScreens, ACutAttachmentIsSaidToBeCutAndNotSaved)
{
    const QString documents = AppHome::documents();
    QDir(documents).removeRecursively();
    QDir().mkpath(documents);
    const QString box = QStringLiteral("Cut%1").arg(int(GetParam()));
    // The subject and the file name looked for below belong to this first entry of cutMails(); a
    // change of order there would break this test.
    fillMailbox(box, {test::cutMails().first().message});
    openMailbox(box);
    auto shown = openMessage(QStringLiteral("Cut with its size"), QStringLiteral("Cut with its size"));
    ASSERT_TRUE(shown);
    NavigationController *column = shown->navigationController();
    ASSERT_TRUE(person.tap(QStringLiteral("Attachments")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("cut.pdf")));
    ASSERT_TRUE(person.tap(QStringLiteral("cut.pdf")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Cannot Get the Attachment")));
    EXPECT_TRUE(
        person.sees(QStringLiteral("The attachment is cut short: the server holds 570 of the 1116 bytes its part states.")));
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    ASSERT_TRUE(person.untilGone(QStringLiteral("Cannot Get the Attachment")));
    // With the alert closed, the column still has no attachment screen on top, so there is no
    // Print to tap for this attachment.
    EXPECT_EQ(attachmentScreen(column), nullptr);
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList());
    EXPECT_EQ(home->attachmentCalls, 0);
}

// An attachment opened again shows the file it was saved to (no second
// copy); a PDF shown as drawn pages is read into the web view only for
// printing.
TEST_P(MailReaderScreens, AnAttachmentOpenedAgainShowsItsFileAndLoadsOnlyToPrint)
{
    const QString documents = AppHome::documents();
    QDir(documents).removeRecursively();
    QDir().mkpath(documents);
    QTemporaryDir dir;
    const QString chart = dir.filePath(QStringLiteral("chart.pdf"));
    {
        auto pdf = CGContext::createPDF(chart, CGRectMake(0, 0, 200, 300));
        ASSERT_TRUE(pdf);
        pdf->beginPage();
        pdf->setFillColor(0, 1);
        pdf->fillRect(CGRectMake(20, 20, 100, 100));
        pdf->endPage();
        // A PDF gets its closing tables only when it is closed, so the file is read after this.
        // The scope also drops the context before the file is opened.
        pdf->close();
    }
    QFile chartFile(chart);
    ASSERT_TRUE(chartFile.open(QIODevice::ReadOnly));
    const QByteArray chartBytes = chartFile.readAll();
    const QString box = QStringLiteral("Charted%1").arg(int(GetParam()));
    fillMailbox(box,
                {message(QStringLiteral("Chart"), QStringLiteral("a@example.org"), "multipart/mixed; boundary=\"b\"",
                         "--b\r\nContent-Type: text/plain\r\n\r\nSee the chart.\r\n" +
                             attachmentPart("filename=\"chart.pdf\"", chartBytes) + "--b--\r\n")});
    openMailbox(box);
    auto shown = openMessage(QStringLiteral("Chart"), QStringLiteral("Chart"));
    ASSERT_TRUE(shown);
    NavigationController *column = shown->navigationController();
    const QString saved = QDir(documents).filePath(QStringLiteral("chart.pdf"));
    std::shared_ptr<AttachmentViewController> screen;
    // The first opening saves the file, the second has to find it again. Both expect the same
    // path; a second copy would be called "chart (2).pdf" and fail the check.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(person.tap(QStringLiteral("Attachments")));
        ASSERT_TRUE(person.untilSees(QStringLiteral("chart.pdf")));
        ASSERT_TRUE(person.tap(QStringLiteral("chart.pdf")));
        ASSERT_TRUE(person.until([&] { return (screen = attachmentScreen(column)) != nullptr; }));
        EXPECT_EQ(screen->filePath(), saved);
        EXPECT_EQ(screen->kind(), AttachmentViewController::Kind::Pdf);
        person.settle();
        // The pages are drawn by the screen itself, so the web view has not been given the file
        // yet. Printing is what loads it, as the last checks show.
        EXPECT_NE(screen->webView()->url(), QUrl::fromLocalFile(saved));
        // Goes past the list of attachments to the reader, where the next round starts with its
        // "Attachments" button. After the second opening the screen stays, because Print is tapped
        // on it.
        if (opening == 1)
            column->popToViewController(shown.get(), false);
        person.settle();
    }
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList{QStringLiteral("chart.pdf")});
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(savedFile.readAll(), chartBytes);

    // Print: the file goes into the web view, then to the home menu.
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Print Settings"))));
    // The call to the home menu comes after the file has been loaded, so it is waited for; by then
    // the web view holds the saved file.
    ASSERT_TRUE(person.until([&] { return home->attachmentCalls == 1; }));
    EXPECT_EQ(home->attachmentName, QStringLiteral("chart.pdf"));
    EXPECT_EQ(home->webView, screen->webView());
    EXPECT_EQ(screen->webView()->url(), QUrl::fromLocalFile(saved));
}

TEST(MailAttachmentNames, AreOneComponentOfTheirFolderAndNeverReplaceAFile)
{
    QDir folder(tidewrenHome() + QStringLiteral("/names"));
    folder.removeRecursively();
    folder.mkpath(QStringLiteral("."));
    // These files force the clashes: a name that is taken, its first numbered form taken too, a
    // name that begins with a dot, and a replacement name that is already in use.
    for (const char *existing : {"taken.txt", "taken (2).txt", ".profile", "attachment-4"})
        QFile(folder.filePath(QString::fromLatin1(existing))).open(QIODevice::WriteOnly);
    // A name that cannot be one component of a path (empty, "." or "..", with a slash, a backslash
    // or a control character) is replaced by "attachment-" and the part specifier, here 2. A
    // usable name is kept and numbered when it is taken: "taken.txt" and "taken (2).txt" exist, so
    // it becomes "taken (3).txt". In ".profile" the dot does not begin a suffix, so the number
    // goes to the end.
    const struct {
        QString name;
        QString saved;
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QString(), QStringLiteral("attachment-2")},
        {QStringLiteral("."), QStringLiteral("attachment-2")},
        {QStringLiteral(".."), QStringLiteral("attachment-2")},
        {QStringLiteral("../../x"), QStringLiteral("attachment-2")},
        {QStringLiteral("a\\b"), QStringLiteral("attachment-2")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("name"), QStringLiteral("attachment-2")},
        {QStringLiteral("bell\x07"), QStringLiteral("attachment-2")},
        {QStringLiteral("taken.txt"), QStringLiteral("taken (3).txt")},
        {QStringLiteral(".profile"), QStringLiteral(".profile (2)")},
    };
    for (const auto &c : cases) {
        const QVariantMap attachment{{IMAPStructureFileNameKey, c.name}, {IMAPStructurePartSpecifierKey, QStringLiteral("2")}};
        EXPECT_EQ(attachmentSavePath(folder.path(), attachment), folder.filePath(c.saved)) << c.name.toStdString();
    }
    // The replacement name is checked for a clash as well: "/" becomes "attachment-4", which
    // exists, so the path ends in "attachment-4 (2)".
    const QVariantMap taken{{IMAPStructureFileNameKey, QStringLiteral("/")},
                            {IMAPStructurePartSpecifierKey, QStringLiteral("4")}};
    EXPECT_EQ(attachmentSavePath(folder.path(), taken), folder.filePath(QStringLiteral("attachment-4 (2)")));
}

// On pad the split container's button prints; the reader's own button is the phone's.
class MailReaderPhone : public MailReaderScreens {};

TEST_P(MailReaderPhone, PrintHandsTheMessageToTheHomeMenuAfterItsTimer)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("Both parts"), QStringLiteral("Both parts"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(untilBody(*shown, QStringLiteral("HTML side")));
    // Set up only after the message has been loaded, which needs real time. From here on the test
    // moves the clock by hand and can look at both sides of the timer's limit.
    ScopedManualClock clock;
    ASSERT_TRUE(person.tap(QStringLiteral("Print Settings")));
    EXPECT_EQ(home->mailCalls, 0);
    // 99 and then 1 more pin the delay to exactly 100: nothing has been handed over one step
    // before it, and exactly one call has come at it.
    clock->advance(99);
    EXPECT_EQ(home->mailCalls, 0);
    clock->advance(1);
    ASSERT_EQ(home->mailCalls, 1);
    EXPECT_EQ(home->header->subject, QStringLiteral("Both parts"));
    EXPECT_EQ(home->header->to.size(), 3);
    // The home menu gets both sides of the message, although the reader shows only the HTML. They
    // are trimmed because each part of the mail ends with a line break.
    EXPECT_EQ(home->html.trimmed(), QStringLiteral("<p>HTML side</p>"));
    EXPECT_EQ(home->plain.trimmed(), QStringLiteral("Plain side"));
    EXPECT_EQ(home->webView, shown->webview());
    EXPECT_EQ(home->reader, shown);
}

// In portrait the pad's left column gives way to the reader's "Mailboxes"
// item, whose popover holds the header list.
class MailReaderPad : public MailReaderScreens {};

TEST_P(MailReaderPad, PortraitShowsTheListInAPopoverUntilAMessageIsChosenOrThePadTurns)
{
    const QString mailboxes = localizedString(QStringLiteral("Mailboxes"));
    // Row 9 is the message that gets opened. Later checks look for row 8 instead, because
    // "Numbered 9" is then also the reader's title and would be seen with the list hidden.
    const QString row = QStringLiteral("Numbered 9");
    // The pad turns from the event loop, as the window system's resize turns it.
    auto turn = [&](UIInterfaceOrientation to) {
        // The turn runs as an event on the window, and the helper waits until it has been reported
        // as done. Waiting for the screen to rest lets the columns and the popover reach their
        // places before they are looked at.
        bool turned = false;
        QTimer::singleShot(0, window.get(), [&] { turned = window->setInterfaceOrientation(to); });
        EXPECT_TRUE(person.until([&] { return turned; }));
        person.settle();
        person.waitForStillScreen();
    };
    openMailbox(QStringLiteral("Ten"));
    person.waitForStillScreen();
    EXPECT_TRUE(person.sees(row));
    EXPECT_FALSE(person.sees(mailboxes));

    // Turned into portrait: the list shows at once in the popover.
    turn(UIInterfaceOrientation::Portrait);
    EXPECT_TRUE(person.sees(row));
    EXPECT_EQ(PopoverController::visiblePopovers().size(), 1);

    // Choosing a message hides the popover; the reader shows the message, the item stays.
    auto shown = openMessage(row, row);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(person.untilGone(QStringLiteral("Numbered 8")));
    EXPECT_TRUE(PopoverController::visiblePopovers().isEmpty());
    EXPECT_TRUE(person.sees(mailboxes));

    // The item brings the list back; a tap beside the popover hides it.
    ASSERT_TRUE(person.tap(mailboxes));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Numbered 8")));
    // Hits the reader's page beside the popover. The tap is meant for whatever lies over the page
    // there, so it must not ask for the page itself to be clickable.
    ASSERT_TRUE(person.tapOver(person.spotOf(shown->webview())));
    ASSERT_TRUE(person.untilGone(QStringLiteral("Numbered 8")));

    // Turned to landscape with the popover up: the item goes, the list is back in its column.
    ASSERT_TRUE(person.tap(mailboxes));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Numbered 8")));
    turn(UIInterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(PopoverController::visiblePopovers().isEmpty());
    EXPECT_FALSE(person.sees(mailboxes));
    // Tapped in the column, and the reader follows: after the turn the list is still connected to
    // the same reader.
    ASSERT_TRUE(person.tap(QStringLiteral("Numbered 8")));
    EXPECT_TRUE(person.until([&] { return shown->titleLabel()->text() == QStringLiteral("Numbered 8"); }));
}

// Pad: rows collapsed for one message stay collapsed for the next one with
// copies, and "Details" brings them back with nothing between the rows.
TEST_P(MailReaderPad, CollapsedRowsStayCollapsedAndDetailsLeavesNoGap)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("No copies"), QStringLiteral("No copies"));
    ASSERT_TRUE(shown);
    // Collapses the rows while the message has no copies, so the Cc row that the next message
    // brings has to arrive in the collapsed state.
    ASSERT_TRUE(person.tap(QStringLiteral("Hide")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Details")));
    shown = openMessage(QStringLiteral("Both parts"), QStringLiteral("Both parts"));
    const float row = MailBodyViewController::kRowHeight;
    const float title = shown->titleContainerView()->frame().size.height;
    EXPECT_TRUE(shown->ccContainerView()->isHidden());
    EXPECT_FALSE(person.sees(QStringLiteral("cc@example.org")));
    // Collapsed, one row stands above the title, and the web view follows the title directly. The
    // Cc row is hidden, although this message has copies.
    EXPECT_EQ(shown->titleContainerView()->frame().origin.y, row);
    EXPECT_EQ(shown->webview()->frame().origin.y, row + title);
    ASSERT_TRUE(person.tap(QStringLiteral("Details")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Hide")));
    EXPECT_TRUE(person.sees(QStringLiteral("cc@example.org")));
    // Opened out, the Cc row is the third, so it starts at 2 * row; the title starts at 3 * row,
    // and the web view follows at 3 * row + title. A gap or a row counted twice would shift one of
    // these.
    EXPECT_EQ(shown->ccContainerView()->frame().origin.y, 2 * row);
    EXPECT_EQ(shown->titleContainerView()->frame().origin.y, 3 * row);
    EXPECT_EQ(shown->webview()->frame().origin.y, 3 * row + title);
}

// Pad: the container's Print is off while the next message loads, as the phone reader's is.
TEST_P(MailReaderPad, TheContainersPrintWaitsForTheMessageToBeDrawn)
{
    openMailbox(QStringLiteral("Reader"));
    auto shown = openMessage(QStringLiteral("No copies"), QStringLiteral("No copies"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(person.until([&] { return shown->canPrint(); }));
    EXPECT_TRUE(split->printButton()->isEnabled());
    int loads = 0;
    bool enabledWhileLoading = false;
    // Serves as the context of the connection below. It is destroyed at the end of the test, which
    // ends the connection, so the lambda does not outlive the locals it refers to.
    QObject watch;
    QObject::connect(shown->webview()->engineView()->page(), &QWebEnginePage::loadingChanged, &watch,
                     [&](const QWebEngineLoadingInfo &info) {
                         if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                             return;
                         // The button is sampled at the very moment a load starts, and again at
                         // each poll below while the reader is not ready. Either one alone could
                         // miss a short time in which it was on.
                         ++loads;
                         enabledWhileLoading |= split->printButton()->isEnabled();
                     });
    shown = openMessage(QStringLiteral("Both parts"), QStringLiteral("Both parts"));
    ASSERT_TRUE(person.until([&] {
        enabledWhileLoading |= !shown->canPrint() && split->printButton()->isEnabled();
        return shown->canPrint();
    }));
    // Shows that the signal did arrive; with no load seen, the check that follows would say
    // little.
    EXPECT_GT(loads, 0);
    EXPECT_FALSE(enabledWhileLoading);
    EXPECT_TRUE(split->printButton()->isEnabled());
}

// Pad: a message that comes while the reader's empty first page loads is
// shown, and Print comes on, whichever load the engine ends first.
TEST_P(MailReaderPad, AMessageThatComesWhileTheFirstPageLoadsIsShown)
{
    // Built without openMailbox, because that helper's reader has already begun its empty page by
    // the time a test gets it. This one makes its own split view, so the message can be timed
    // against the first load.
    split = MailSplitViewController::withAccountList(std::make_shared<MailViewController>(UITableViewStyle::Grouped));
    reader = split->mailBodyViewController();
    reader->view(); // the empty first page starts to load
    LoadWatch watch(reader->webview());
    const QVariantMap dictionary{
        {KeyStructure, QVariant::fromValue(IMAPMessageStructure())},
        {KeyHTMLText, QStringLiteral("<p>Came early</p>")},
        {KeyTextEncoding, int(StringEncoding::Unicode)},
    };
    // The message comes once the first page is in the view, before the page has ended loading.
    bool posted = false;
    QObject context;
    QObject::connect(reader->webview()->engineView()->page(), &QWebEnginePage::urlChanged, &context, [&](const QUrl &url) {
        // Posts once, at the first local address the page takes. The flag is needed because
        // showing the message changes the address again, and each further change would otherwise
        // post the message anew.
        if (posted || !url.isLocalFile())
            return;
        posted = true;
        NotificationCenter::defaultCenter().post(MailBodyStructureIPadNotification, nullptr, {},
                                                 {{KeyHLVCDictionary, dictionary}});
    });
    nav->pushViewController(split, false);
    // Both conditions count: canPrint() alone could be true for the empty first page, before the
    // message has been posted.
    ASSERT_TRUE(person.until([&] { return posted && reader->canPrint(); }));
    EXPECT_TRUE(untilBody(*reader, QStringLiteral("Came early")));
    EXPECT_TRUE(split->printButton()->isEnabled());
}

// With an empty prefix the names come out as MailReaderPad.Name/Pad. TEST_P ties a test to the
// fixture it names, so the pad and phone fixtures run only their own tests and not those of the
// base class again.
INSTANTIATE_TEST_SUITE_P(, MailReaderPad, ::testing::Values(UIUserInterfaceIdiom::Pad),
                         [](const auto &) { return std::string("Pad"); });
INSTANTIATE_TEST_SUITE_P(, MailReaderPhone, ::testing::Values(UIUserInterfaceIdiom::Phone),
                         [](const auto &) { return std::string("Phone"); });
// The shared tests run once in each idiom within one process, which is why those that write a
// mailbox put the idiom's number into its name.
INSTANTIATE_TEST_SUITE_P(, MailReaderScreens, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? std::string("Pad") : std::string("Phone");
                         });

} // namespace
} // namespace tw::test
