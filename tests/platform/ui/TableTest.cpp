// Tables: delete and reorder reach the data source, selection goes through
// the delegate, accessories and grouped headers and footers show.
#include "UiTestSupport.h"

#include "platform/ui/TableView.h"
#include "support/ClickDriver.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <set>

namespace tw::test {
namespace {

// Rows of names per section; records every call that changes them.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // The tests name rows by place in this list: 0.0 to 0.2 are Alpha, Beta and Gamma, and 1.0 is
    // Delta.
    QList<QStringList> sections{{"Alpha", "Beta", "Gamma"}, {"Delta"}};
    // The empty first footer is deliberate input: section 0 covers the footer without text,
    // section 1 the footer with one.
    QStringList headers{"Printers", "Other"}, footers{"", "Tap to add"};
    QStringList calls;
    bool movable = false;
    // Makes the delegate reload the table from inside its own selection callback, while the click
    // is still being handled.
    bool reloadOnSelect = false;
    // While unset, a move goes where the table proposes; once set, every move ends at this path
    // instead.
    std::optional<IndexPath> redirect;
    // Counts requests for cells, not cells made: a reused cell raises it too.
    int cellsAsked = 0;
    std::set<IndexPath> checked;

    int numberOfSectionsInTableView(TableView *) override { return int(sections.size()); }
    int numberOfRowsInSection(TableView *, int s) override { return int(sections[s].size()); }
    // A dequeued cell still carries the text and accessory of the row it showed before, so both
    // are set on every request, whether the cell is new or reused. The accessory is a checkmark
    // for paths in checked and a detail button for the others.
    TableViewCell *cellForRowAtIndexPath(TableView *table, IndexPath p) override
    {
        ++cellsAsked;
        TableViewCell *cell = table->dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = new TableViewCell(UITableViewCellStyle::Subtitle, "Cell");
        cell->textLabel()->setText(sections[p.section][p.row]);
        cell->setAccessoryType(checked.contains(p) ? UITableViewCellAccessoryType::Checkmark
                                                   : UITableViewCellAccessoryType::DetailDisclosureButton);
        return cell;
    }
    // value() gives an empty string past the end of the list, so a test may clear headers and
    // footers without matching them to the number of sections.
    QString titleForHeaderInSection(TableView *, int s) override { return headers.value(s); }
    QString titleForFooterInSection(TableView *, int s) override { return footers.value(s); }
    bool canMoveRowAtIndexPath(TableView *, IndexPath) override { return movable; }
    // The name leaves sections before the table is told, so the row count the table can ask for
    // during deleteRowsAtIndexPaths already leaves the row out. The first figure in the log is the
    // editing style as an integer.
    void commitEditingStyle(TableView *table, UITableViewCellEditingStyle style, IndexPath p) override
    {
        calls << QStringLiteral("commit %1 %2.%3").arg(int(style)).arg(p.section).arg(p.row);
        sections[p.section].removeAt(p.row);
        table->deleteRowsAtIndexPaths({p}, UITableViewRowAnimation::Fade);
    }
    // The target row counts in the list after the moved name is taken out. Moving 0.0 to 0.2 takes
    // Alpha, leaves Beta and Gamma, and inserts at 2, giving Beta, Gamma, Alpha. The table is not
    // told to reload here.
    void moveRowAtIndexPath(TableView *, IndexPath from, IndexPath to) override
    {
        calls << QStringLiteral("move %1.%2 %3.%4").arg(from.section).arg(from.row).arg(to.section).arg(to.row);
        const QString name = sections[from.section].takeAt(from.row);
        sections[to.section].insert(to.row, name);
    }
    void didSelectRowAtIndexPath(TableView *table, IndexPath p) override
    {
        calls << QStringLiteral("select %1.%2").arg(p.section).arg(p.row);
        if (reloadOnSelect)
            table->reloadData();
    }
    void didDeselectRowAtIndexPath(TableView *, IndexPath p) override
    {
        calls << QStringLiteral("deselect %1.%2").arg(p.section).arg(p.row);
    }
    void accessoryButtonTappedForRowWithIndexPath(TableView *, IndexPath p) override
    {
        calls << QStringLiteral("accessory %1.%2").arg(p.section).arg(p.row);
    }
    void willBeginEditingRowAtIndexPath(TableView *, IndexPath p) override
    {
        calls << QStringLiteral("begin %1.%2").arg(p.section).arg(p.row);
    }
    void didEndEditingRowAtIndexPath(TableView *, IndexPath p) override
    {
        calls << QStringLiteral("end %1.%2").arg(p.section).arg(p.row);
    }
    IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView *, IndexPath, IndexPath proposed) override
    {
        return redirect.value_or(proposed);
    }
};

// One Rows object serves as both data source and delegate, so its calls list keeps the order
// across the two roles. Both are set before the reload that first fills the table; a test that
// changes the rows afterwards has to reload again.
struct TableFixture : UiFixture {
    explicit TableFixture(UITableViewStyle style = UITableViewStyle::Grouped) : UiFixture(UIUserInterfaceIdiom::Phone)
    {
        table = new TableView(CGRectMake(0, 20, 320, 460), style);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        table->reloadData();
    }
    // Gives null for a row out of sight. Tests fetch the cell again after a reload, delete or
    // move, since another widget may then show that row.
    TableViewCell *cell(int section, int row) { return table->cellForRowAtIndexPath({section, row}); }
    Rows rows;
    TableView *table;
};

// Collects the visible texts that belong to the table and not to its rows, which here means the
// section headers and footers.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (Label *label : root->findChildren<Label *>()) {
        // A label whose grandparent is a cell is a row's text and is skipped. A label found below
        // root has a parent, and qobject_cast accepts a null grandparent.
        if (label->isVisible() && !qobject_cast<TableViewCell *>(label->parentWidget()->parentWidget()))
            texts << label->text();
    }
    return texts;
}

TEST(Table, GroupedSectionsShowHeadersAndFooters)
{
    TableFixture f;
    EXPECT_EQ(f.table->numberOfSections(), 2);
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 3);
    EXPECT_FLOAT_EQ(f.table->rectForHeaderInSection(0).size.height, 46);
    EXPECT_FLOAT_EQ(f.table->rectForFooterInSection(0).size.height, 10); // no text: the gap only
    EXPECT_FLOAT_EQ(f.table->rectForFooterInSection(1).size.height, 46);
    const CGRect row = f.table->rectForRowAtIndexPath({0, 0});
    // Grouped rows stand 10 in from each side, 320 - 20 = 300 wide, and begin right under the
    // first header's 46.
    EXPECT_EQ(row, CGRectMake(10, 46, 300, 44));
    // Header, three rows, the gap of the empty footer, then the second header: 46 + 132 + 10 + 46
    // = 234.
    EXPECT_FLOAT_EQ(f.table->rectForRowAtIndexPath({1, 0}).origin.y, 46 + 3 * 44 + 10 + 46);
    const QStringList texts = labelTexts(f.table);
    EXPECT_TRUE(texts.contains("Printers"));
    EXPECT_TRUE(texts.contains("Other"));
    EXPECT_TRUE(texts.contains("Tap to add"));
    EXPECT_EQ(f.cell(0, 1)->textLabel()->text(), "Beta");
}

// In the plain style an empty footer takes no height at all, where the grouped one keeps a gap of
// 10, and rows run the full 320 from the edge.
TEST(Table, PlainSectionsHaveBarsOnlyForTitles)
{
    TableFixture f(UITableViewStyle::Plain);
    EXPECT_FLOAT_EQ(f.table->rectForHeaderInSection(0).size.height, 22);
    EXPECT_FLOAT_EQ(f.table->rectForFooterInSection(0).size.height, 0);
    EXPECT_EQ(f.table->rectForRowAtIndexPath({0, 0}), CGRectMake(0, 22, 320, 44));
}

// The table's own header and footer span it at every width, and what they
// hold keeps its margins: a flexible header or footer is not resized twice,
// once by the table and once more by the content under it.
TEST(Table, HeaderAndFooterFollowTheTablesWidth)
{
    TableFixture f(UITableViewStyle::Plain);
    for (bool footer : {false, true}) {
        auto *view = new View(CGRectMake(0, 0, 320, 44));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The label keeps 40 free on its left and 8 on its right, hence width - 48. At 700 it must
        // be 652; growing twice by the 380 gained would make it 1032.
        auto *label = new Label(CGRectMake(40, 0, 320 - 48, 44));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view->addSubview(label);
        footer ? f.table->setTableFooterView(view) : f.table->setTableHeaderView(view);
        // The widths go up and down so that an error left by one resize shows in the next. The
        // last is 320 again, so the footer's turn starts with a table as wide as its new view.
        for (float width : {700.0f, 126.0f, 447.0f, 320.0f}) {
            SCOPED_TRACE(testing::Message() << (footer ? "footer at " : "header at ") << width);
            f.table->setFrame(CGRectMake(0, 20, width, 460));
            EXPECT_FLOAT_EQ(view->frame().size.width, width);
            EXPECT_FLOAT_EQ(label->frame().size.width, width - 48);
        }
    }
}

TEST(Table, SelectionGoesThroughTheDelegateAndDeselects)
{
    TableFixture f;
    QTest::mouseClick(f.cell(0, 1), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(f.cell(0, 1)->isSelected());
    QTest::mouseClick(f.cell(1, 0), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_FALSE(f.cell(0, 1)->isSelected());
    // The new row is chosen after the old one is let go, so the deselect call stands between the
    // two selects.
    EXPECT_EQ(f.rows.calls, (QStringList{"select 0.1", "deselect 0.1", "select 1.0"}));
    f.table->deselectRowAtIndexPath({1, 0}, true);
    EXPECT_FALSE(f.cell(1, 0)->isSelected());
    EXPECT_FALSE(f.table->indexPathForSelectedRow());
}

TEST(Table, CheckmarkAndDetailDisclosureAccessories)
{
    TableFixture f;
    Button *detail = f.cell(0, 2)->detailDisclosureButton();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    QTest::mouseClick(detail, Qt::LeftButton);
    EXPECT_EQ(f.rows.calls, QStringList{"accessory 0.2"});
    EXPECT_FALSE(f.table->indexPathForSelectedRow()); // the accessory's tap is not a selection

    // The data changes first, then the reload asks for the cells again. The detail button is
    // expected to remain as a hidden object, which is why the check can call isVisible() on it.
    f.rows.checked.insert({0, 2});
    f.table->reloadData();
    EXPECT_EQ(f.cell(0, 2)->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_FALSE(f.cell(0, 2)->detailDisclosureButton()->isVisible());
    EXPECT_EQ(f.cell(0, 1)->accessoryType(), UITableViewCellAccessoryType::DetailDisclosureButton);
}

// An empty calls list shows that the click on the switch reached the delegate neither as a
// selection nor as an accessory tap.
TEST(Table, ControlInACellTakesItsOwnClicks)
{
    TableFixture f;
    auto *toggle = new Switch;
    f.cell(0, 0)->setAccessoryView(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(f.rows.calls.isEmpty());
}

// Deleting takes two clicks: the editing control just brings up the confirmation button, and the
// data source hears of it when that is clicked. The single logged call also shows that table-wide
// editing sends no begin or end for the row.
TEST(Table, DeleteInEditModeReachesTheDataSource)
{
    TableFixture f;
    f.table->setEditing(true);
    TableViewCell *beta = f.cell(0, 1);
    ASSERT_NE(beta->editingControl(), nullptr);
    EXPECT_TRUE(beta->editingControl()->isVisible());
    QTest::mouseClick(f.cell(0, 0), Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_FALSE(f.table->indexPathForSelectedRow()); // no selection while editing
    QTest::mouseClick(beta->editingControl(), Qt::LeftButton);
    ASSERT_TRUE(beta->isShowingDeleteConfirmation());
    QTest::mouseClick(beta->deleteConfirmationButton(), Qt::LeftButton);
    EXPECT_EQ(f.rows.calls, QStringList{"commit 1 0.1"});
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 2);
    // Gamma has moved up from 0.2 into the place Beta left.
    EXPECT_EQ(f.cell(0, 1)->textLabel()->text(), "Gamma");
    f.table->setEditing(false);
    EXPECT_FALSE(f.cell(0, 1)->editingControl()->isVisible());
}

TEST(Table, SwipeToDeleteHasBeginAndEndHooks)
{
    TableFixture f;
    // A swipe of 100 to the left with a drift of 2 downwards, on a table not in edit mode.
    drag(f.cell(0, 0), QPoint(250, 20), QPoint(150, 22));
    ASSERT_TRUE(f.cell(0, 0)->isShowingDeleteConfirmation());
    QTest::mouseClick(f.cell(0, 0)->deleteConfirmationButton(), Qt::LeftButton);
    EXPECT_EQ(f.rows.calls, (QStringList{"begin 0.0", "commit 1 0.0", "end 0.0"}));

    f.rows.calls.clear();
    // Beta is row 0.0 by now. The tap on Gamma ends the editing and is used up by that: no select
    // call is logged.
    drag(f.cell(0, 0), QPoint(250, 20), QPoint(150, 22));
    QTest::mouseClick(f.cell(0, 1), Qt::LeftButton, {}, QPoint(100, 20)); // a tap elsewhere cancels
    EXPECT_EQ(f.rows.calls, (QStringList{"begin 0.0", "end 0.0"}));
    EXPECT_FALSE(f.cell(0, 0)->isShowingDeleteConfirmation());
}

TEST(Table, DragReorderReachesTheDataSourceAndTheTargetMayBeRedirected)
{
    TableFixture f;
    f.rows.movable = true;
    f.table->setEditing(true);
    View *grip = f.cell(0, 0)->reorderControl();
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(grip->isVisible());
    // Row height 44: two rows down.
    drag(grip, QPoint(19, 22), QPoint(19, 22 + 88));
    EXPECT_EQ(f.rows.calls, QStringList{"move 0.0 0.2"});
    EXPECT_EQ(f.rows.sections[0], (QStringList{"Beta", "Gamma", "Alpha"}));
    EXPECT_EQ(f.cell(0, 2)->textLabel()->text(), "Alpha");

    f.rows.calls.clear();
    f.rows.redirect = IndexPath{0, 1};
    // Dragging Alpha up two rows proposes 0.0, but the delegate answers 0.1. The data source must
    // get the answer: taking Alpha from 2 and inserting at 1 gives Beta, Alpha, Gamma.
    drag(f.cell(0, 2)->reorderControl(), QPoint(19, 22), QPoint(19, 22 - 88));
    EXPECT_EQ(f.rows.calls, QStringList{"move 0.2 0.1"});
    EXPECT_EQ(f.rows.sections[0], (QStringList{"Beta", "Alpha", "Gamma"}));
}

TEST(Table, CellsAreAskedForAsTheyComeIntoSightAndReused)
{
    TableFixture f(UITableViewStyle::Plain);
    f.rows.headers.clear();
    f.rows.footers.clear();
    f.rows.sections = {{}};
    for (int i = 0; i < 500; ++i)
        f.rows.sections[0] << QString::number(i);
    // The fixture's own reload has already asked for cells, so the count starts over.
    f.rows.cellsAsked = 0;
    f.table->reloadData();
    // A height of 460 holds about eleven rows of 44. The loose limit of 40 allows some spare, yet
    // fails if the table asks for all 500.
    EXPECT_LT(f.rows.cellsAsked, 40);
    const int cellWidgets = int(f.table->findChildren<TableViewCell *>().size());
    f.table->scrollToRowAtIndexPath({0, 400}, UITableViewScrollPosition::Top, false);
    ASSERT_NE(f.cell(0, 400), nullptr);
    EXPECT_EQ(f.cell(0, 400)->textLabel()->text(), "400");
    EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Qt puts off deleteLater() until the event loop runs; this carries out such deletions now, so
    // that discarded cells are not counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The cells that left sight were reused: only the rows in sight have cells.
    EXPECT_EQ(f.table->findChildren<TableViewCell *>().size(), std::max<qsizetype>(cellWidgets, f.table->visibleCells().size()));
}

// A list that draws itself anew when a row low in it is chosen (a settings
// list showing what the row changed) still shows the part scrolled to.
TEST(Table, AReloadAfterAClickLowInALongListKeepsThePartScrolledTo)
{
    TableFixture f(UITableViewStyle::Plain);
    f.rows.headers.clear();
    f.rows.footers.clear();
    f.rows.sections = {{}};
    for (int i = 0; i < 40; ++i)
        f.rows.sections[0] << QStringLiteral("Row %1").arg(i);
    f.rows.reloadOnSelect = true;
    f.table->reloadData();
    // The last 460 points hold ten whole rows, 30 to 39. These are the rows looked for after the
    // click, and a jump back to the top would hide them.
    f.table->scrollToRowAtIndexPath({0, 39}, UITableViewScrollPosition::Bottom, false);
    ClickDriver person(&f.clock.clock());
    ASSERT_TRUE(person.tap(QStringLiteral("Row 37")));
    EXPECT_EQ(f.rows.calls, QStringList{"select 0.37"});
    for (const char *row : {"Row 30", "Row 37", "Row 39"})
        EXPECT_TRUE(person.sees(QString::fromLatin1(row))) << row;
    ASSERT_TRUE(person.tap(QStringLiteral("Row 39")));
    // The deselect of 0.37 shows that the selection outlived the reload made while that row was
    // being chosen.
    EXPECT_EQ(f.rows.calls, (QStringList{"select 0.37", "deselect 0.37", "select 0.39"}));
}

} // namespace
} // namespace tw::test

namespace tw::test {
namespace {

// A list taller than its view scrolls up and down; as wide as its view, it
// has no sideways scroll bar, also where the vertical bar takes its edge.
TEST(Table, ALongListScrollsUpAndDownOnly)
{
    TableFixture f;
    // One section of 40 rows is 1760 high before its header, well over the table's 460.
    f.rows.sections = {QStringList(40, QStringLiteral("Row"))};
    f.table->reloadData();
    f.settle();
    QCoreApplication::processEvents();
    QList<QScrollBar *> shown;
    // A scroll bar can exist while hidden, so the visible ones are picked out before counting.
    for (QScrollBar *bar : f.table->findChildren<QScrollBar *>()) {
        if (bar->isVisible())
            shown << bar;
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->orientation(), Qt::Vertical);
}

} // namespace
} // namespace tw::test
