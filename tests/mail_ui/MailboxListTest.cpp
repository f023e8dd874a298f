// The mailbox list without the network: the indentation rule, the order of
// the tree and the mailboxes that do not open.
#include "mail/IMAPEngineManager.h"
#include "mail/MailAccountManager.h"
#include "mail/ui/MailboxViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UiTestSupport.h"
#include "support/ClickDriver.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// A mailbox as the LIST reply gives it; the separator "NIL" is a server's NIL.
IMAPMailbox mailbox(const QString &name, const QString &separator, const QStringList &flags = {})
{
    return IMAPMailbox(
        QVariantMap{{IMAPMailboxInternalNameKey, name},
                    {IMAPMailboxSeparatorKey, separator},
                    {IMAPMailboxPathComponentsKey, separator == QLatin1String("NIL") ? QStringList{name} : name.split(separator)},
                    {IMAPMailboxFlagsKey, flags}});
}

// One level a step: only the separator the server gave counts.
TEST(MailboxList, DepthCountsTheServersSeparators)
{
    const struct {
        const char *name;
        const char *separator;
        int depth;
    } cases[] = {
        {"INBOX", "/", 0},           {"Lists/Work", "/", 1}, {"Lists/Work/2012/Q1", "/", 3},
        {"Mr. Smith", "/", 0},       {"a.b/c", "/", 1},      {"Lists.Work", ".", 1},
        {"Lists.Work.2012", ".", 2}, {"a/b.c", ".", 1},      {"Lists/Work", "NIL", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailboxViewController::makeDisplayMailBoxLabel(
                      mailbox(QString::fromLatin1(c.name), QString::fromLatin1(c.separator))),
                  c.depth)
            << c.name << " " << c.separator;
}

// The list is a tree: INBOX first, each mailbox under its parent (its
// nearest listed ancestor), siblings in the server's order, whatever order
// LIST gave them in (here Dovecot's, children before INBOX).
TEST(MailboxList, ListsTheMailboxesAsATreeInboxFirst)
{
    const struct {
        const char *separator;
        QStringList listed, shown;
    } cases[] = {
        {"/",
         {"Sent", "Lists", "Lists/Work", "Lists/Work/2012", "Lists/Work/2012/Q1", "INBOX/Sub", "INBOX"},
         {"INBOX", "INBOX/Sub", "Sent", "Lists", "Lists/Work", "Lists/Work/2012", "Lists/Work/2012/Q1"}},
        {".",
         {"Sent", "Lists", "Lists.Work", "Lists.Work.2012", "Lists.Work.2012.Q1", "INBOX.Sub", "INBOX"},
         {"INBOX", "INBOX.Sub", "Sent", "Lists", "Lists.Work", "Lists.Work.2012", "Lists.Work.2012.Q1"}},
        // Children listed before their parents, a grandchild whose parent is
        // not listed, and a mailbox none of whose ancestors is.
        {"/", {"b/x/deep", "a/y", "b", "a", "c/z", "a/x", "Inbox"}, {"Inbox", "b", "b/x/deep", "a", "a/y", "a/x", "c/z"}},
        // No separator (NIL): every name stands alone, in the server's order.
        {"NIL", {"Lists/Work", "Lists", "INBOX"}, {"INBOX", "Lists/Work", "Lists"}},
    };
    for (const auto &c : cases) {
        QList<IMAPMailbox> listed;
        for (const QString &name : c.listed)
            listed << mailbox(name, QString::fromLatin1(c.separator));
        MailboxViewController boxes(nullptr, listed);
        QStringList shown;
        for (const IMAPMailbox &m : boxes.mailboxList())
            shown << m.internalName();
        EXPECT_EQ(shown, c.shown) << c.separator;
    }
}

class MailboxRows : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

// A \Noselect mailbox is listed but a tap starts nothing.
TEST_P(MailboxRows, NoselectMailboxDoesNotOpen)
{
    UiFixture ui(GetParam());
    auto boxes = std::make_shared<MailboxViewController>(
        nullptr, QList<IMAPMailbox>{mailbox("Lists", "/", {"\\Noselect"}), mailbox("Lists/Work", "/")});
    boxes->setTitle(QStringLiteral("Account"));
    // A server that refuses every connection: a box that opens fails at once.
    boxes->setEngineManager(std::make_shared<IMAPEngineManager>());
    boxes->setAccountInfo({{MailServerKey, QStringLiteral("127.0.0.1")}, {MailPortNumberKey, 1}, {MailUseSSLKey, true}});
    auto nav = std::make_shared<NavigationController>(boxes);
    ui.window->setRootViewController(nav);
    ui.window->makeKeyAndVisible();
    ClickDriver person(&ui.clock.clock());
    person.settle();
    ASSERT_TRUE(person.tap(QStringLiteral("Lists")));
    person.settle();
    EXPECT_FALSE(boxes->isBusy());
    EXPECT_EQ(nav->topViewController(), boxes.get());
    // The selectable child does start a step (which fails and alerts).
    ASSERT_TRUE(person.tap(QStringLiteral("Work")));
    ASSERT_TRUE(person.until([] { return !AlertView::visibleAlerts().isEmpty(); }));
    EXPECT_FALSE(boxes->isBusy());
    AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(nav->topViewController(), boxes.get());
}

std::string mailboxIdiomName(const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info)
{
    return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
}

INSTANTIATE_TEST_SUITE_P(Idioms, MailboxRows, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         mailboxIdiomName);

} // namespace
