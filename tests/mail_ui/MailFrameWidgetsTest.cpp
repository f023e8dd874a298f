// The encoding chooser and the busy overlay, driven by clicks in both idioms.
#include "mail/ui/EncodingSelectViewController.h"
#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/ProcessIndicatorView.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/UiTestSupport.h"
#include "support/ClickDriver.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

std::string idiomName(const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info)
{
    return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
}

// A screen holding one button, as the reader's encoding button.
class HostScreen : public ViewController {
public:
    // Set by the test before the button is tapped: calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> onTap;
    View *anchor = nullptr;

protected:
    void loadView() override
    {
        auto *view = new View(Device::applicationFrame());
        view->setBackgroundColor(Qt::white);
        auto *button = new QPushButton(QStringLiteral("Encoding"), view);
        button->setGeometry(20, 80, 200, 44);
        // The lambda looks onTap up at each click, so a test can set or replace it after the view
        // has been built.
        QObject::connect(button, &QPushButton::clicked, [this] { onTap(); });
        anchor = view;
        setView(view);
    }
};

class MailFrameWidgets : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        ui = std::make_unique<UiFixture>(GetParam());
        host = std::make_shared<HostScreen>();
        host->setTitle(QStringLiteral("Reader"));
        nav = std::make_shared<NavigationController>(host);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        person = std::make_unique<ClickDriver>(&ui->clock.clock());
        person->settle();
        // The observer writes to posted through this. posted is the last member and so the first
        // to be destroyed, which is why TearDown lets go of the token by hand.
        token = NotificationCenter::defaultCenter().addObserver(MailBodyStructureEncodingNotification,
                                                                [this](const Notification &n) { posted << n; });
    }
    void TearDown() override
    {
        // From the outside in: the popover goes while the host view it was presented from still
        // exists, and the fixture with its window goes last.
        popover.reset();
        token.reset();
        nav.reset();
        ui.reset();
    }
    // Opens the chooser as the reader does: modal in a navigation
    // controller on phone, a popover on pad.
    void openChooser()
    {
        // Each opening makes a new chooser. The member keeps it alive after it has closed, so a
        // test can still compare it with the sender of the notification.
        host->onTap = [this] {
            chooser = std::make_shared<EncodingSelectViewController>();
            if (Device::isPad()) {
                popover = std::make_unique<PopoverController>(chooser);
                popover->presentPopoverFromRect(CGRectMake(20, 80, 200, 44), host->view(), UIPopoverArrowDirectionAny, true);
            } else {
                host->presentViewController(std::make_shared<NavigationController>(chooser), true);
            }
        };
        ASSERT_TRUE(person->tap(QStringLiteral("Encoding")));
        ASSERT_TRUE(person->untilSees(localizedString(QStringLiteral("Encoding_Message"))));
    }
    // The ASCII row is the first of the table and lies among the rows the pad's popover shows
    // whole, so seeing it stands for the chooser being open in both idioms.
    bool chooserShown() const { return person->sees(QStringLiteral("Encoding-01 (ASCII)")); }

    std::unique_ptr<UiFixture> ui;
    std::shared_ptr<HostScreen> host;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<EncodingSelectViewController> chooser;
    std::unique_ptr<PopoverController> popover;
    std::unique_ptr<ClickDriver> person;
    NotificationCenter::Token token;
    QList<Notification> posted;
};

TEST_P(MailFrameWidgets, PickedRowPostsItsEncodingNumber)
{
    // The pad's popover (320 by 280 points) shows the upper four rows whole.
    const struct {
        const char *row;
        int number;
        bool onPad;
    } cases[] = {
        {"Encoding-04 (ShiftJIS)", 8, true}, {"Encoding-06 (UTF16)", 10, false}, // the same as no choice
        {"Encoding-01 (ASCII)", 1, true},    {"Encoding-02 (JapaneseEUC)", 3, true}, {"Encoding-05 (ISO2022JP)", 21, false},
    };
    for (const auto &c : cases) {
        // A row the popover cuts off cannot be tapped reliably, so the pad runs three of the five
        // cases: ShiftJIS, ASCII and JapaneseEUC.
        if (Device::isPad() && !c.onPad)
            continue;
        SCOPED_TRACE(c.row);
        posted.clear();
        // On phone each pick closes the chooser, so each round opens a new one. On pad the popover
        // of the first round stays, and a second opening would put another chooser in its place.
        if (!chooserShown())
            openChooser();
        ASSERT_TRUE(person->tap(QString::fromLatin1(c.row)));
        person->settle();
        // posted was emptied at the start of the round, so one entry means that this tap posted
        // exactly once; the next checks index it without a further test.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].sender, chooser.get());
        const QVariantMap choice = posted[0].userInfo.value("KEY_ESVC_DICTIONARY").toMap();
        EXPECT_EQ(choice.value("KEY_ENCODING"), QVariant(c.number));
        // Phone: the modal chooser closes; pad: the popover stays until the user closes it.
        EXPECT_EQ(chooserShown(), Device::isPad());
    }
}

TEST_P(MailFrameWidgets, RowsAreShownInOrderUnmarked)
{
    openChooser();
    TableView *table = chooser->tableView();
    // An assertion and not an expectation, since the loop below asks for rows 0 to 5.
    ASSERT_EQ(table->numberOfRowsInSection(0), 6);
    const QStringList expected = {"Encoding-01 (ASCII)",    "Encoding-02 (JapaneseEUC)", "Encoding-03 (UTF8)",
                                  "Encoding-04 (ShiftJIS)", "Encoding-05 (ISO2022JP)",   "Encoding-06 (UTF16)"};
    for (int row = 0; row < 6; ++row) {
        TableViewCell *cell = table->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), expected[row]);
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::None);
    }
}

// Phone: the Cancel item; pad: a tap beside the popover.
TEST_P(MailFrameWidgets, CancelPostsNothing)
{
    openChooser();
    if (Device::isPad()) {
        ASSERT_TRUE(person->tapOver(QStringLiteral("Reader")));
    } else {
        ASSERT_TRUE(person->tap(localizedString(QStringLiteral("Cancel"))));
    }
    // The check for notifications comes after the chooser has gone, so one posted in the course of
    // closing would be caught as well.
    ASSERT_TRUE(person->until([&] { return !chooserShown(); }));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_P(MailFrameWidgets, OverlayShowsMessageAndHoldsOffTaps)
{
    auto *overlay = new ProcessIndicatorView;
    EXPECT_EQ(overlay->messageLabel()->text(), localizedString(QStringLiteral("Loading...")));
    overlay->messageSetting(QStringLiteral("Verifying..."));

    int taps = 0;
    host->onTap = [&] { ++taps; };
    overlay->showIn(nav->view());
    person->settle();
    EXPECT_TRUE(overlay->indicatorView()->isAnimating());
    EXPECT_TRUE(person->sees(QStringLiteral("Verifying...")));
    // The button below is covered: a person's tap cannot reach it.
    const Spot button = person->findAll(QStringLiteral("Encoding")).value(0);
    ASSERT_TRUE(button);
    EXPECT_FALSE(person->whyNotClickable(button).isEmpty());
    ASSERT_TRUE(person->tapOver(button));
    person->settle();
    EXPECT_EQ(taps, 0);

    // Hiding does not destroy the overlay: its indicator is read afterwards, and the test deletes
    // it at the end.
    overlay->hide();
    person->settle();
    EXPECT_FALSE(overlay->indicatorView()->isAnimating());
    EXPECT_FALSE(person->sees(QStringLiteral("Verifying...")));
    ASSERT_TRUE(person->tap(QStringLiteral("Encoding")));
    // The same button now counts its tap, which shows that the zero above came from the overlay
    // and not from a button that was not connected.
    EXPECT_EQ(taps, 1);
    delete overlay;
}

INSTANTIATE_TEST_SUITE_P(Idioms, MailFrameWidgets, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         idiomName);

} // namespace
