// The calendar options as a person uses them, in both idioms: the current
// month chosen at first, months and years clicked on the wheels with the
// last month of the run shown for 1, 12, 13 and 4 photos, "This Month
// Only", the choice kept after leaving; the Japanese order and labels; the
// month names of several locales against python3-babel.
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/CalendarViewController.h"
#include "ShellTestSupport.h"
#include "support/ClickDriver.h"

#include <QDate>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// The day the screen's clock shows: "this month" is its month.
const QDate kToday(2028, 2, 29);

// Every test runs once per idiom. A test sets the default locale first and then calls open(),
// because the order of the wheels and the language of the labels follow that locale.
class CalendarScreen : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The clock is set before the screen is made, so "this month" is February 2028 whatever the
    // real date. The click driver runs on the same clock and settles once, so a test starts from a
    // screen at rest.
    void open(unsigned photos)
    {
        ui = std::make_unique<UiFixture>(GetParam());
        ui->clock->setToday(kToday);
        screen = std::make_shared<CalendarViewController>();
        screen->setImageCount(photos);
        nav = std::make_shared<NavigationController>(screen);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        person = std::make_unique<ClickDriver>(&ui->clock.clock());
        person->settle();
    }
    // Lets go in the reverse order of open(): the driver holds a pointer to the fixture's clock,
    // so it goes before the fixture. Resetting empty pointers does nothing, so a second call is
    // harmless. The default locale is process-wide and would otherwise leak into later tests.
    void TearDown() override
    {
        person.reset();
        nav.reset();
        screen.reset();
        ui.reset();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    // Clicks a row of one wheel.
    void choose(int component, const QString &row)
    {
        QListWidget *wheel = screen->picker()->wheel(component);
        // The match is exact because a looser one for "1月" would also find "11月".
        const auto items = wheel->findItems(row, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << row.toStdString();
        // The row may lie outside the wheel's visible part, and a click needs it in view and at
        // rest.
        wheel->scrollToItem(items.first());
        person->settle();
        ASSERT_TRUE(person->tap(row, wheel));
    }
    QString first() const { return screen->firstMonthLabel()->text(); }
    QString last() const { return screen->lastMonthLabel()->text(); }

    std::unique_ptr<UiFixture> ui;
    std::shared_ptr<CalendarViewController> screen;
    std::shared_ptr<NavigationController> nav;
    std::unique_ptr<ClickDriver> person;
};

// Python gets the locale as sys.argv[1] and prints the twelve names in month order, one a line.
// The 'format' names are the form used beside a date, which in Russian differs from the
// stand-alone one (января, not январь).
QStringList babelMonthNames(const QString &locale)
{
    QByteArray out;
    const int status = run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import sys\nfrom babel.dates import get_month_names\n"
                                           "names = get_month_names('wide', context='format', locale=sys.argv[1])\n"
                                           "print('\\n'.join(names[m] for m in range(1, 13)))"),
                            locale},
                           &out);
    // An ASSERT cannot stand here, since it returns no value from a function that must give one.
    EXPECT_EQ(status, 0) << "python3-babel is needed: " << out.constData();
    // Without trimming, print's final newline would add a thirteenth, empty entry.
    return QString::fromUtf8(out).trimmed().split(QLatin1Char('\n'));
}

} // namespace

TEST_P(CalendarScreen, StartsAtThisMonthAndShowsTheRunsLastMonth)
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    open(1);
    EXPECT_EQ(screen->year(), 2028u);
    EXPECT_EQ(screen->month(), 2u);
    EXPECT_EQ(first(), QStringLiteral("February 2028"));
    EXPECT_EQ(first(), last());

    // Each photo takes one month, so the last is the first plus photos - 1: 13 from January 2012
    // end in January 2013, 4 from November 2011 in February 2012.
    const struct {
        unsigned photos;
        const char *year, *month, *first, *last;
    } runs[] = {
        {1, "2012", "January", "January 2012", "January 2012"},
        {12, "2012", "January", "January 2012", "December 2012"},
        {13, "2012", "January", "January 2012", "January 2013"},
        {4, "2011", "November", "November 2011", "February 2012"},
    };
    // One screen serves all the rows, and the steps after the loop rely on what the last row
    // leaves: 4 photos from November 2011.
    for (const auto &r : runs) {
        screen->setImageCount(r.photos);
        choose(screen->yearComponent(), QString::fromLatin1(r.year));
        choose(screen->monthComponent(), QString::fromLatin1(r.month));
        EXPECT_EQ(first(), QString::fromLatin1(r.first)) << r.photos;
        EXPECT_EQ(last(), QString::fromLatin1(r.last)) << r.photos;
    }

    // One month only: both labels name it; the run again brings the last month back.
    ASSERT_TRUE(person->tap(text("CalenderOnly")));
    EXPECT_EQ(screen->since(), 1u);
    EXPECT_EQ(last(), QStringLiteral("November 2011"));
    ASSERT_TRUE(person->tap(text("CalenderSince")));
    EXPECT_EQ(last(), QStringLiteral("February 2012"));

    // "This Month" goes back to today.
    ASSERT_TRUE(person->tap(text("CalenderThisMonth")));
    EXPECT_EQ(screen->year(), 2028u);
    EXPECT_EQ(screen->month(), 2u);
    // Rows count from 0, so February is row 1. This checks that the wheel itself moved, beside the
    // stored month.
    EXPECT_EQ(screen->picker()->selectedRowInComponent(screen->monthComponent()), 1);
}

TEST_P(CalendarScreen, KeepsTheChoiceAfterLeavingAndComingBack)
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // With 3 photos a run from May would end in July, so the last label below also proves that
    // "only" was kept.
    open(3);
    choose(screen->yearComponent(), QStringLiteral("2015"));
    choose(screen->monthComponent(), QStringLiteral("May"));
    ASSERT_TRUE(person->tap(text("CalenderOnly")));
    // Away to another screen and back with its back button.
    auto other = std::make_shared<ViewController>();
    other->setTitle(QStringLiteral("Elsewhere"));
    nav->pushViewController(other, false);
    person->settle();
    // The back button carries the title of the screen it returns to.
    ASSERT_TRUE(person->tap(QStringLiteral("\u2039 ") + screen->title()));
    ASSERT_TRUE(person->until([&] { return nav->topViewController() == screen.get(); }));
    person->settle();
    EXPECT_EQ(screen->year(), 2015u);
    EXPECT_EQ(screen->month(), 5u);
    EXPECT_EQ(screen->since(), 1u);
    EXPECT_EQ(first(), QStringLiteral("May 2015"));
    EXPECT_EQ(last(), QStringLiteral("May 2015"));
}

TEST_P(CalendarScreen, JapaneseTakesTheYearFirstAndItsLabels)
{
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    open(4);
    EXPECT_TRUE(screen->isJapanese());
    PickerView *picker = screen->picker();
    // 2009 to 2100 inclusive makes 92 rows, so the last is row 91.
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 92);
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 12);
    EXPECT_EQ(picker->wheel(0)->item(0)->text(), QStringLiteral("2009"));
    EXPECT_EQ(picker->wheel(0)->item(91)->text(), QStringLiteral("2100"));
    choose(0, QStringLiteral("2011"));
    choose(1, QStringLiteral("11月"));
    EXPECT_EQ(first(), QStringLiteral("2011 年  11月"));
    EXPECT_EQ(last(), QStringLiteral("2012 年  2月"));
}

TEST_P(CalendarScreen, MonthNamesAreTheLocalesOwn)
{
    for (const QString &locale : {QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("fr_FR"),
                                  QStringLiteral("ru_RU"), QStringLiteral("ja_JP")}) {
        QLocale::setDefault(QLocale(locale));
        open(1);
        QListWidget *months = screen->picker()->wheel(screen->monthComponent());
        QStringList shown;
        for (int r = 0; r < months->count(); ++r)
            shown << months->item(r)->text();
        EXPECT_EQ(shown, babelMonthNames(locale)) << locale.toStdString();
        // Taken down by hand, so that the next open() doesn't replace the fixture while the old
        // driver still points at its clock. GoogleTest's own call afterwards finds nothing left.
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Idioms, CalendarScreen, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             // The suffix replaces the index in the test's name, so a failure
                             // tells its idiom.
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
