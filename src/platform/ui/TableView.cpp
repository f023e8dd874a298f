/*
 * Shows sectioned rows while holding cells only for those near the visible part. reloadData
 * recycles the cells, then rebuildLayout computes positions into m_sections, placeSectionViews
 * creates headers and footers, and showVisibleRows asks the data source for cells. Scrolling
 * repeats only the last step. Cells report taps, swipes and drags back to the table, which finds
 * their row through m_visible and turns them into delegate and data source calls. Selection and
 * the open swipe are kept as index paths, so they do not depend on a cell being present.
 */
#include "platform/ui/TableView.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace tw {

namespace {

const QColor kGroupedBackground(197, 204, 212);
constexpr float kGroupedTitleHeight = 46;
constexpr float kGroupedGap = 10;

} // namespace

TableView::TableView(CGRect frame, UITableViewStyle style) : ScrollView(frame), m_style(style)
{
    if (style == UITableViewStyle::Grouped) {
        contentView()->setBackgroundColor(kGroupedBackground);
        setBackgroundColor(kGroupedBackground);
        m_headerHeight = m_footerHeight = kGroupedGap;
    } else {
        contentView()->setBackgroundColor(Qt::white);
        setBackgroundColor(Qt::white);
    }
}

TableView::~TableView() = default;

// Kept twice: here for the row and section calls, in the base class for scroll events.
void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setRowHeight(float height)
{
    m_rowHeight = height;
    reloadData();
}

// The table deletes a header it replaces. Passing the same view again keeps it and lays the table
// out anew, which picks up a changed height; null removes the header.
void TableView::setTableHeaderView(View *view)
{
    if (m_tableHeader && m_tableHeader != view)
        m_tableHeader->deleteLater();
    m_tableHeader = view;
    if (view)
        addSubview(view);
    reloadData();
}

void TableView::setTableFooterView(View *view)
{
    if (m_tableFooter && m_tableFooter != view)
        m_tableFooter->deleteLater();
    m_tableFooter = view;
    if (view)
        addSubview(view);
    reloadData();
}

float TableView::horizontalInset() const
{
    if (m_style != UITableViewStyle::Grouped)
        return 0;
    // A grouped table 768 wide has rows of 678, one 320 wide has rows of 300.
    return bounds().size.width > 400 ? 45 : 10;
}

// Counts the rows of the last layout, not the data source's present answer, so indexes checked
// against it stay within m_sections.
int TableView::numberOfRowsInSection(int section) const
{
    return section >= 0 && section < numberOfSections() ? int(m_sections[section].rowY.size()) : 0;
}

// Runs one y down the table and records where each part starts. A grouped table with no table
// header or delegate, and one untitled section of two 44-point rows, gets its header at 0, rows at
// 10 and 54, footer at 98 and a content height of 108.
void TableView::rebuildLayout()
{
    m_sections.clear();
    const bool grouped = m_style == UITableViewStyle::Grouped;
    float y = m_tableHeader ? m_tableHeader->frame().size.height : 0;
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    // A negative answer means the delegate leaves the height to the table, the same as having no
    // delegate. Zero is a real answer and collapses the part.
    auto height = [](float asked, float otherwise) { return asked >= 0 ? asked : otherwise; };
    for (int s = 0; s < count; ++s) {
        Section section;
        section.header = m_dataSource->titleForHeaderInSection(this, s);
        section.footer = m_dataSource->titleForFooterInSection(this, s);
        // An untitled section still gets a gap in the grouped style but takes no space in the
        // plain one.
        const float headerDefault =
            section.header.isEmpty() ? (grouped ? kGroupedGap : 0) : (grouped ? kGroupedTitleHeight : m_headerHeight);
        const float footerDefault =
            section.footer.isEmpty() ? (grouped ? kGroupedGap : 0) : (grouped ? kGroupedTitleHeight : m_footerHeight);
        section.headerHeight = height(m_delegate ? m_delegate->heightForHeaderInSection(this, s) : -1, headerDefault);
        section.headerY = y;
        y += section.headerHeight;
        const int rows = std::max(0, m_dataSource->numberOfRowsInSection(this, s));
        for (int r = 0; r < rows; ++r) {
            const float h = height(m_delegate ? m_delegate->heightForRowAtIndexPath(this, {s, r}) : -1, m_rowHeight);
            section.rowY.push_back(y);
            section.rowHeight.push_back(h);
            y += h;
        }
        section.footerHeight = height(m_delegate ? m_delegate->heightForFooterInSection(this, s) : -1, footerDefault);
        section.footerY = y;
        y += section.footerHeight;
        m_sections.push_back(std::move(section));
    }
    // Kept before the footer's height is added, because the content size needs the full total
    // while the footer starts here.
    const float footerY = y;
    if (m_tableFooter)
        y += m_tableFooter->frame().size.height;
    // The content takes its size first: its autoresizing would otherwise
    // move a flexible header or footer by the content's change of width
    // after they had been given the table's.
    setContentSize(CGSizeMake(bounds().size.width, y));
    if (m_tableFooter)
        m_tableFooter->setFrame(CGRectMake(0, footerY, bounds().size.width, m_tableFooter->frame().size.height));
    if (m_tableHeader)
        m_tableHeader->setFrame(CGRectMake(0, 0, bounds().size.width, m_tableHeader->frame().size.height));
}

// Rebuilds the header and footer views from the positions in m_sections, so rebuildLayout must
// have run. Views supplied by the delegate are deleted on the next pass like the table's own, so
// it must not hand out one it used before.
void TableView::placeSectionViews()
{
    // Hidden at once: a reload before the event loop runs again must not show the old header under the new.
    for (View *view : m_sectionViews) {
        view->hide();
        view->deleteLater();
    }
    m_sectionViews.clear();
    const bool grouped = m_style == UITableViewStyle::Grouped;
    const float inset = horizontalInset();
    const float width = bounds().size.width;
    auto place = [&](View *custom, const QString &title, float y, float height, bool header) {
        // A section with a height but neither view nor title leaves an empty gap.
        if (height <= 0 || (!custom && title.isEmpty()))
            return;
        View *view = custom;
        if (!view) {
            auto *label = new Label;
            label->setText(title);
            if (grouped) {
                label->setFont(header ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(15));
                label->setTextColor(QColor(76, 86, 107));
                label->setShadowColor(Qt::white);
                label->setShadowOffset(CGSizeMake(0, 1));
                label->setNumberOfLines(0);
                if (!header)
                    label->setTextAlignment(UITextAlignment::Center);
                // Indented 10 points further than the rows: at a table width of 320 the label
                // starts at 20 and is 280 wide.
                label->setFrame(CGRectMake(inset + 10, y, width - 2 * inset - 20, height));
                view = label;
            } else {
                auto *bar = new View(CGRectMake(0, y, width, height));
                bar->setBackgroundColor(QColor(150, 160, 172, 235));
                label->setFont(UIFont::boldSystemFontOfSize(18));
                label->setTextColor(Qt::white);
                label->setShadowColor(QColor(80, 80, 80));
                label->setFrame(CGRectMake(12, 0, width - 24, height));
                bar->addSubview(label);
                view = bar;
            }
        } else {
            // A delegate's view spans the full width, even in a grouped table where the rows are
            // inset.
            view->setFrame(CGRectMake(0, y, width, height));
        }
        addSubview(view);
        m_sectionViews << view;
    };
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section &section = m_sections[s];
        place(m_delegate ? m_delegate->viewForHeaderInSection(this, s) : nullptr, section.header, section.headerY,
              section.headerHeight, true);
        place(m_delegate ? m_delegate->viewForFooterInSection(this, s) : nullptr, section.footer, section.footerY,
              section.footerHeight, false);
    }
}

// A path outside the layout gives CGRectZero. reloadData and showVisibleRows rely on this to
// notice rows that no longer exist.
CGRect TableView::rectForRowAtIndexPath(IndexPath p) const
{
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0 || p.row >= numberOfRowsInSection(p.section))
        return CGRectZero;
    const float inset = horizontalInset();
    const Section &s = m_sections[p.section];
    return CGRectMake(inset, s.rowY[p.row], bounds().size.width - 2 * inset, s.rowHeight[p.row]);
}

CGRect TableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return CGRectZero;
    return CGRectMake(0, m_sections[section].headerY, bounds().size.width, m_sections[section].headerHeight);
}

CGRect TableView::rectForFooterInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return CGRectZero;
    return CGRectMake(0, m_sections[section].footerY, bounds().size.width, m_sections[section].footerHeight);
}

// Sets all the state that depends on the row, since a reused cell still carries that of its former
// row. Also run on cells already shown when editing is switched.
void TableView::configure(TableViewCell *cell, IndexPath path)
{
    cell->setTable(this);
    cell->setFocusPolicy(takesSelection() ? Qt::TabFocus : Qt::NoFocus);
    cell->setFrame(rectForRowAtIndexPath(path));
    const int rows = numberOfRowsInSection(path.section);
    using Position = TableViewCell::GroupPosition;
    // The single row is tested first, because it would also match the first-row case.
    const Position position = rows == 1 ? Position::Alone
        : path.row == 0                 ? Position::First
        : path.row == rows - 1          ? Position::Last
                                        : Position::Middle;
    cell->setGroupPosition(position, m_style == UITableViewStyle::Grouped);
    cell->setEditing(m_editing);
    UITableViewCellEditingStyle editing = UITableViewCellEditingStyle::None;
    // Without a delegate an editable row offers Delete; a row the data source refuses to edit gets
    // no control.
    if (m_editing && m_dataSource && m_dataSource->canEditRowAtIndexPath(this, path))
        editing = m_delegate ? m_delegate->editingStyleForRowAtIndexPath(this, path) : UITableViewCellEditingStyle::Delete;
    const bool reorder = m_editing && m_dataSource && m_dataSource->canMoveRowAtIndexPath(this, path);
    cell->setEditingControls(editing, reorder);
    // An empty m_selected equals no path, so nothing is marked when there is no selection.
    cell->setSelected(m_selected == path);
    // A cell from the reuse pool was hidden by recycle.
    cell->setHidden(false);
}

void TableView::showVisibleRows()
{
    // Cells are kept for half a screen beyond both edges: with a height of 400 and an offset of
    // 1000, rows touching 800 to 1600 have one.
    const float top = contentOffset().y - bounds().size.height / 2;
    const float bottom = contentOffset().y + bounds().size.height * 1.5f;
    // Cells that left the band are recycled before new ones are requested, so the data source can
    // dequeue them for the rows coming in.
    std::map<IndexPath, TableViewCell *> keep;
    for (auto &[path, cell] : m_visible) {
        const CGRect r = rectForRowAtIndexPath(path);
        if (!CGRectIsEmpty(r) && CGRectGetMaxY(r) >= top && r.origin.y <= bottom)
            keep[path] = cell;
        else
            recycle(cell);
    }
    const bool recycled = keep.size() != m_visible.size();
    m_visible = std::move(keep);
    if (!m_dataSource)
        return;
    bool added = false;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section &section = m_sections[s];
        for (int r = 0; r < int(section.rowY.size()); ++r) {
            if (section.rowY[r] + section.rowHeight[r] < top || section.rowY[r] > bottom || m_visible.count({s, r}))
                continue;
            TableViewCell *cell = m_dataSource->cellForRowAtIndexPath(this, {s, r});
            // The row stays blank, and the data source is asked again on the next pass.
            if (!cell)
                continue;
            // willDisplayCell comes last, so the delegate can override what configure set and
            // already finds the cell through cellForRowAtIndexPath.
            addSubview(cell);
            configure(cell, {s, r});
            m_visible[{s, r}] = cell;
            added = true;
            if (m_delegate)
                m_delegate->willDisplayCell(this, cell, {s, r});
        }
    }
    // The common text size depends on which cells are present, so it is worked out again only when
    // that set has changed.
    if (added || recycled)
        readRowsInOneSize();
}

// Works in two passes: the first finds the smallest fitted size per column and font, the second
// gives it to the labels of that group. If three titles in one 17-point font fit at 17, 14 and 17,
// all three are capped at 14.
void TableView::readRowsInOneSize()
{
    std::map<std::tuple<int, QString, float>, float> columns; // (column, font) → the size all its rows fit at
    const auto eachLabel = [this](const std::function<void(int, Label *)> &step) {
        for (const auto &[path, cell] : m_visible) {
            step(0, cell->textLabel());
            if (cell->detailTextLabel())
                step(1, cell->detailTextLabel());
        }
    };
    eachLabel([&](int column, Label *label) {
        // The cap from the last run is cleared before measuring; otherwise it would count as the
        // fitted size and the text could not grow again.
        label->setLargestFontSize(0);
        if (label->text().isEmpty())
            return;
        // The requested size is part of the key, so a row with a deliberately smaller font does
        // not shrink the others.
        const std::tuple key(column, label->font().fontName(), label->font().pointSize());
        const float fits = label->fittedFont().pointSize();
        const auto [it, fresh] = columns.emplace(key, fits);
        if (!fresh)
            it->second = std::min(it->second, fits);
    });
    eachLabel([&](int column, Label *label) {
        const auto it = columns.find({column, label->font().fontName(), label->font().pointSize()});
        if (it != columns.end())
            label->setLargestFontSize(it->second);
    });
}

// A cell without an identifier could never be dequeued, so it is deleted. This waits for the event
// loop, as the call may come from inside that cell's own event handler.
void TableView::recycle(TableViewCell *cell)
{
    if (cell->reuseIdentifier().isEmpty()) {
        cell->hide();
        cell->deleteLater();
        return;
    }
    cell->setHidden(true);
    m_reusable[cell->reuseIdentifier()].append(cell);
}

// The cell leaves the pool here and is still hidden; it is tracked again once the data source
// returns it and showVisibleRows records it.
TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    QList<TableViewCell *> &pool = m_reusable[identifier];
    if (pool.isEmpty())
        return nullptr;
    TableViewCell *cell = pool.takeLast();
    cell->prepareForReuse();
    return cell;
}

void TableView::reloadData()
{
    // Between beginUpdates and endUpdates the request is only noted, so several changes cost one
    // reload.
    if (m_updates > 0) {
        m_pendingReload = true;
        return;
    }
    // Done while m_visible still holds the swiped cell, so that its delete button is closed before
    // the cell goes to the pool.
    endSwipe();
    // The row the keyboard is on keeps the focus, in whatever cell shows it now.
    const std::optional<IndexPath> keyFocus = keyFocusRow();
    // Taken out first: a cell let go of may move the focus, and what the
    // focus moves may ask the table for its cells.
    auto visible = std::move(m_visible);
    m_visible.clear();
    for (auto &[path, cell] : visible)
        recycle(cell);
    rebuildLayout();
    // A selection whose row is gone or has no height is dropped before cells are configured,
    // because configure reads m_selected.
    if (m_selected && rectForRowAtIndexPath(*m_selected).size.height <= 0)
        m_selected.reset();
    placeSectionViews();
    showVisibleRows();
    // A row that vanished or now lies outside the band has no cell, and the focus is then not
    // restored.
    if (TableViewCell *cell = keyFocus ? cellForRowAtIndexPath(*keyFocus) : nullptr; cell && takesSelection())
        cell->setFocus(Qt::TabFocusReason);
}

// Looks at the cells themselves only: focus on a control inside a cell does not count.
std::optional<IndexPath> TableView::keyFocusRow() const
{
    for (const auto &[path, cell] : m_visible) {
        if (cell->hasFocus())
            return path;
    }
    return std::nullopt;
}

void TableView::moveKeyFocus(TableViewCell *cell, int step)
{
    const auto from = indexPathForCell(cell);
    if (!from)
        return;
    // Flattening the rows lets a step cross section borders and pass empty sections. With sections
    // of 2 and 3 rows, one step down from {0, 1} is index 2, or {1, 0}; a step of 10 stops at the
    // last row, {1, 2}.
    std::vector<IndexPath> rows;
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRowsInSection(s); ++r)
            rows.push_back({s, r});
    }
    const auto at = std::find(rows.begin(), rows.end(), *from) - rows.begin();
    const auto to = std::clamp<std::ptrdiff_t>(at + step, 0, std::ptrdiff_t(rows.size()) - 1);
    // Scrolled before the lookup, since a row has a cell only while it is near the visible part.
    scrollToRowAtIndexPath(rows[size_t(to)], UITableViewScrollPosition::None, false);
    if (TableViewCell *next = cellForRowAtIndexPath(rows[size_t(to)]))
        next->setFocus(Qt::TabFocusReason);
}

// This and the five calls below ignore both the paths and the animation and rebuild the whole
// table. The data source must already reflect the change when they are called.
void TableView::reloadSections(const QList<int> &, UITableViewRowAnimation) { reloadData(); }
void TableView::reloadRowsAtIndexPaths(const QList<IndexPath> &, UITableViewRowAnimation) { reloadData(); }
void TableView::insertRowsAtIndexPaths(const QList<IndexPath> &, UITableViewRowAnimation) { reloadData(); }
void TableView::deleteRowsAtIndexPaths(const QList<IndexPath> &, UITableViewRowAnimation) { reloadData(); }
void TableView::insertSections(const QList<int> &, UITableViewRowAnimation) { reloadData(); }
void TableView::deleteSections(const QList<int> &, UITableViewRowAnimation) { reloadData(); }

void TableView::beginUpdates() { ++m_updates; }

// Calls nest: only the outermost end reloads, and only if a reload was requested meanwhile. A
// surplus call does nothing. The flag is cleared before reloading.
void TableView::endUpdates()
{
    if (m_updates > 0 && --m_updates == 0 && std::exchange(m_pendingReload, false))
        reloadData();
}

// Null for a row that exists but has no cell at present, so callers must check.
TableViewCell *TableView::cellForRowAtIndexPath(IndexPath indexPath) const
{
    auto it = m_visible.find(indexPath);
    return it == m_visible.end() ? nullptr : it->second;
}

// Includes the cells in the half-screen margins above and below, not just those in sight.
QList<TableViewCell *> TableView::visibleCells() const
{
    QList<TableViewCell *> cells;
    for (const auto &[path, cell] : m_visible)
        cells << cell;
    return cells;
}

// A recycled cell has no path, which is how the handlers below ignore events from cells no longer
// in use.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (const auto &[path, shown] : m_visible) {
        if (shown == cell)
            return path;
    }
    return std::nullopt;
}

// Tells the delegate nothing; cellTapped makes those calls itself. A row without a cell is only
// remembered, and configure marks it when its cell appears.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool, UITableViewScrollPosition position)
{
    if (m_selected && m_selected != indexPath) {
        if (TableViewCell *old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false);
    }
    m_selected = indexPath;
    if (!indexPath)
        return;
    if (TableViewCell *cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true);
    if (position != UITableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, false);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool animated)
{
    if (TableViewCell *cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
    if (m_selected == indexPath)
        m_selected.reset();
}

void TableView::scrollToRowAtIndexPath(IndexPath indexPath, UITableViewScrollPosition position, bool animated)
{
    const CGRect r = rectForRowAtIndexPath(indexPath);
    const float visible = bounds().size.height;
    // For a 44-point row at 1000 and a visible height of 400, Top gives 1000, Middle 822 and
    // Bottom 644. The result is then held between 0 and the last full screen, or at 0 if the
    // content is shorter than the table.
    float y = r.origin.y;
    if (position == UITableViewScrollPosition::Middle)
        y = r.origin.y - (visible - r.size.height) / 2;
    else if (position == UITableViewScrollPosition::Bottom)
        y = CGRectGetMaxY(r) - visible;
    else if (position == UITableViewScrollPosition::None) {
        scrollRectToVisible(r, animated);
        return;
    }
    setContentOffset(CGPointMake(0, std::clamp(y, 0.0f, std::max(0.0f, contentSize().height - visible))), animated);
}

void TableView::setEditing(bool editing, bool)
{
    // An open swipe is closed first, with its delegate call, so that it does not linger into the
    // other mode.
    endSwipe();
    m_editing = editing;
    for (auto &[path, cell] : m_visible)
        configure(cell, path);
}

void TableView::cellTapped(TableViewCell *cell)
{
    const auto path = indexPathForCell(cell);
    if (!path)
        return;
    // While a swiped row shows its delete button, a tap on any row only closes it and selects
    // nothing.
    if (m_swiped) {
        endSwipe();
        return;
    }
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    // The delegate may redirect the tap to another row or refuse it with an empty result.
    const std::optional<IndexPath> chosen = m_delegate ? m_delegate->willSelectRowAtIndexPath(this, *path) : path;
    if (!chosen)
        return;
    if (m_selected && m_selected != chosen) {
        // A copy, because deselectRowAtIndexPath resets m_selected and the path is still needed
        // for the delegate.
        const IndexPath old = *m_selected;
        deselectRowAtIndexPath(old, false);
        if (m_delegate)
            m_delegate->didDeselectRowAtIndexPath(this, old);
    }
    selectRowAtIndexPath(chosen, false, UITableViewScrollPosition::None);
    if (m_delegate)
        m_delegate->didSelectRowAtIndexPath(this, *chosen);
}

void TableView::accessoryTapped(TableViewCell *cell)
{
    if (const auto path = indexPathForCell(cell); path && m_delegate)
        m_delegate->accessoryButtonTappedForRowWithIndexPath(this, *path);
}

void TableView::deleteControlTapped(TableViewCell *cell)
{
    const auto path = indexPathForCell(cell);
    if (!path || !m_dataSource)
        return;
    // Insert is committed at once, while the other styles only toggle the confirmation button; the
    // deletion itself waits for deleteConfirmed.
    const UITableViewCellEditingStyle style =
        m_delegate ? m_delegate->editingStyleForRowAtIndexPath(this, *path) : UITableViewCellEditingStyle::Delete;
    if (style == UITableViewCellEditingStyle::Insert) {
        m_dataSource->commitEditingStyle(this, style, *path);
        return;
    }
    const QString title = m_delegate ? m_delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, *path) : QString();
    cell->showDeleteConfirmation(!cell->isShowingDeleteConfirmation(), title);
}

void TableView::deleteConfirmed(TableViewCell *cell)
{
    const auto path = indexPathForCell(cell);
    if (!path || !m_dataSource)
        return;
    const bool swiped = m_swiped == path;
    // Cleared before the commit: the data source will often reload in response, and endSwipe would
    // then report the end of editing a second time.
    m_swiped.reset();
    // The cell is not touched after the commit, which may recycle or delete it.
    cell->showDeleteConfirmation(false);
    m_dataSource->commitEditingStyle(this, UITableViewCellEditingStyle::Delete, *path);
    if (swiped && m_delegate)
        m_delegate->didEndEditingRowAtIndexPath(this, *path);
}

// Needs a table that is not in editing mode, an editable row and the Delete style.
void TableView::swipedToDelete(TableViewCell *cell)
{
    const auto path = indexPathForCell(cell);
    if (!path || m_editing || !m_dataSource || !m_dataSource->canEditRowAtIndexPath(this, *path))
        return;
    if (m_delegate && m_delegate->editingStyleForRowAtIndexPath(this, *path) != UITableViewCellEditingStyle::Delete)
        return;
    // At most one row is swiped open, so an earlier one is closed and its end reported before this
    // one begins.
    endSwipe();
    m_swiped = path;
    if (m_delegate)
        m_delegate->willBeginEditingRowAtIndexPath(this, *path);
    cell->showDeleteConfirmation(
        true, m_delegate ? m_delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, *path) : QString());
}

void TableView::endSwipe()
{
    if (!m_swiped)
        return;
    const IndexPath path = *m_swiped;
    // Reset before the delegate is told, so a reload from that call finds no open swipe and does
    // not come round again. If the row has no cell by now, the delegate still hears of the end.
    m_swiped.reset();
    if (TableViewCell *cell = cellForRowAtIndexPath(path))
        cell->showDeleteConfirmation(false);
    if (m_delegate)
        m_delegate->didEndEditingRowAtIndexPath(this, path);
}

// Compares row centres, and a tie goes to the earlier row: with 44-point rows at 0 and 44, a y of
// 44 is 22 from both centres and gives the first. An empty table gives {0, 0}.
IndexPath TableView::rowNearest(float contentY) const
{
    IndexPath best{0, 0};
    float bestDistance = std::numeric_limits<float>::max();
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRowsInSection(s); ++r) {
            const CGRect rect = rectForRowAtIndexPath({s, r});
            const float distance = std::fabs(CGRectGetMidY(rect) - contentY);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {s, r};
            }
        }
    }
    return best;
}

// Centres the dragged cell on the pointer; m_sections is untouched, so the other rows keep their
// places until the drop.
void TableView::reorderMoved(TableViewCell *cell, float contentY)
{
    CGRect r = cell->frame();
    r.origin.y = contentY - r.size.height / 2;
    cell->setPresentationFrame(r);
}

void TableView::reorderEnded(TableViewCell *cell, float contentY)
{
    const auto from = indexPathForCell(cell);
    if (!from || !m_dataSource)
        return;
    IndexPath proposed = rowNearest(contentY);
    // The delegate has the last word on the target and may return the starting row to refuse the
    // move.
    if (m_delegate)
        proposed = m_delegate->targetIndexPathForMoveFromRowAtIndexPath(this, *from, proposed);
    if (proposed != *from)
        m_dataSource->moveRowAtIndexPath(this, *from, proposed);
    if (m_selected == from)
        m_selected = proposed;
    // Needed even when nothing moved, to bring the dragged cell back to its row's place.
    reloadData();
}

void TableView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    // Row widths, the grouped inset and the header frames all derive from the width, so the layout
    // is redone in full.
    reloadData();
}

// Row positions and section views do not change while scrolling; only cells are added and
// recycled.
void TableView::didScroll()
{
    ScrollView::didScroll();
    showVisibleRows();
}

} // namespace tw
