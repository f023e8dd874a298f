// The mail client walked from the home menu as a person walks it, in both
// idioms: the Mail entry, a new Gmail account (its preset pointed at the
// fixture Dovecot) checked by a login, and the account's mailboxes listed.
#include "MailClientSupport.h"

#include "app/WalkSupport.h"
#include "mail/MailAccountManager.h"
#include "platform/core/LocalizedStrings.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class MailWalk : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

TEST_P(MailWalk, AddAnAccountAndSeeItsMailboxes)
{
    ASSERT_TRUE(keyringBus().started()) << keyringBus().error().toStdString();
    ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
    trustDovecotCA(true);
    WalkApp app(GetParam());
    pointPresetsAtDovecot();
    ClickDriver &person = app.person;

    ASSERT_TRUE(person.tap(text("Mail")));
    if (Device::isPad() && !UIInterfaceOrientationIsLandscape(Device::orientation())) {
        // The account list is the container's left column, shown in landscape.
        person.waitForStillScreen();
        ASSERT_TRUE(app.delegate->window()->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    }
    ASSERT_TRUE(person.untilSees(text("Account")));
    person.waitForStillScreen();

    ASSERT_TRUE(addGmailAccount(person));
    EXPECT_EQ(keyringPassword(QStringLiteral("alice@gmail.com")), dovecot().password());
    person.waitForStillScreen();

    ASSERT_TRUE(person.tap(QStringLiteral("Gmail")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("INBOX")));
}

std::string idiomName(const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info)
{
    return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
}

INSTANTIATE_TEST_SUITE_P(, MailWalk, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad), idiomName);

} // namespace
