/*
 * Splits a table's work between a data source that supplies counts and cells, a delegate that is
 * asked about heights, selection and editing, and a table that keeps the layout and the cells on
 * show. A cell holds a plain pointer to its table and reports taps, swipes, drags and confirmed
 * deletions with itself as the argument; the table has indexPathForCell to turn a cell back into a
 * row. Section layout is kept as numbers, apart from the cells, so the table's section count comes
 * from its stored layout and not from the data source at that moment. Rows are named by position,
 * so a stored path does not follow its row when rows are inserted or removed above it.
 */
#pragma once
// Tables as the platform shows them: plain or grouped sections with header
// and footer texts, rows of cells asked from a data source as they come
// into sight (and handed back for reuse by identifier), selection through
// the delegate, and an edit mode with delete controls and drag reordering
// that reach the data source. Row insertions, deletions and reloads take
// effect at once (the slide and fade looks are not drawn).
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <QHash>
#include <QPointer>
#include <QList>
#include <compare>
#include <optional>

namespace tw {

class TableView;

// The section is declared before the row because the defaulted comparison goes through the members
// in that order: {0, 9} sorts before {1, 0}. The table's map of visible cells depends on this to
// run from top to bottom.
struct IndexPath {
    int section = 0;
    int row = 0;
    // The row comes first here but second in the struct: indexPathForRow(3, 1) gives {1, 3}, the
    // fourth row of the second section.
    static IndexPath indexPathForRow(int row, int section) { return {section, row}; }
    // Defaulting the three-way comparison also provides ==, so paths can be compared for equality
    // without a further operator.
    friend auto operator<=>(const IndexPath &, const IndexPath &) = default;
};

enum class UITableViewStyle { Plain = 0, Grouped = 1 };
// The style decides whether a detail label exists, which fonts and colours the labels get in the
// constructor, and how layoutSubviews divides the text area.
enum class UITableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
// DisclosureIndicator and Checkmark are characters drawn by the cell's paintEvent, while
// DetailDisclosureButton is a real child button that takes its own taps.
enum class UITableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
// None still lets a cell be selected and highlighted in state; it only keeps that state from being
// drawn.
enum class UITableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class UITableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class UITableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle };
enum class UITableViewScrollPosition { None, Top, Middle, Bottom };
enum class UITableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

class TableViewCell : public View {
    Q_OBJECT
public:
    explicit TableViewCell(UITableViewCellStyle style = UITableViewCellStyle::Default, const QString &reuseIdentifier = {});
    ~TableViewCell() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    UITableViewCellStyle style() const { return m_style; }
    View *contentView() const { return m_contentView; }
    Label *textLabel() const { return m_textLabel; }
    // Null for the default style.
    Label *detailTextLabel() const { return m_detailLabel; }
    ImageView *imageView() const { return m_imageView; }

    UITableViewCellAccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    View *accessoryView() const { return m_accessoryView; }
    // The cell takes the view and shows it in place of the accessory.
    void setAccessoryView(View *view);
    UITableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessory; }
    void setEditingAccessoryType(UITableViewCellAccessoryType type);
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { m_selectionStyle = style; }
    bool isSelected() const { return m_selected; }
    // An override has to call this one, or m_selected and the look of the labels no longer follow
    // the selection. The animated flag has no effect here.
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showsReorderControl() const { return m_showsReorder; }
    int indentationLevel() const { return m_indentation; }
    void setIndentationLevel(int level);
    // Called when the cell is handed out again by dequeueReusableCellWithIdentifier.
    virtual void prepareForReuse();
    void layoutSubviews() override;

    // Set by the table: where the cell sits, and the editing controls it shows.
    void setTable(TableView *table) { m_table = table; }
    // Null until the table sets it. The cell tests it before it reports anything, so a cell
    // without a table can be laid out and painted but its taps and buttons do nothing.
    TableView *table() const { return m_table; }
    // Tells a grouped cell which corners to round: Alone all four, First the top two, Last the
    // bottom two, Middle none. Plain cells ignore it.
    enum class GroupPosition { Alone, First, Middle, Last };
    void setGroupPosition(GroupPosition position, bool grouped);
    void setEditingControls(UITableViewCellEditingStyle style, bool reorder);
    void showDeleteConfirmation(bool show, const QString &title = {});
    bool isShowingDeleteConfirmation() const;
    Button *deleteConfirmationButton() const { return m_confirm; }
    Button *editingControl() const { return m_editControl; }
    View *reorderControl() const { return m_reorder; }
    Button *detailDisclosureButton() const { return m_detailButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void touchesBegan(const TouchSet &touches) override;
    void touchesMoved(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;
    void touchesCancelled(const TouchSet &touches) override;
    // A row the keyboard reached: Space and Return press it as a click
    // does, the up and down arrows move to the row above or below.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Passes the combined selected and highlighted state on to the labels and asks for a repaint.
    void showHighlight(bool on);

    QString m_reuseIdentifier;
    UITableViewCellStyle m_style;
    View *m_contentView;
    Label *m_textLabel;
    Label *m_detailLabel = nullptr;
    ImageView *m_imageView;
    UITableViewCellAccessoryType m_accessory = UITableViewCellAccessoryType::None;
    // Painted in place of m_accessory while m_editing is set.
    UITableViewCellAccessoryType m_editingAccessory = UITableViewCellAccessoryType::None;
    // A guarded pointer, as the view may be destroyed elsewhere: it then reads as null, and layout
    // and painting go back to the accessory type.
    QPointer<View> m_accessoryView;
    Button *m_detailButton = nullptr;
    UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyle::Blue;
    // Selected and highlighted are separate because a press is brief and a selection lasts; the
    // cell is lit while either is set, so the end of a touch does not unlight a selected row.
    bool m_selected = false, m_highlighted = false, m_editing = false, m_showsReorder = false;
    int m_indentation = 0;
    TableView *m_table = nullptr;
    GroupPosition m_position = GroupPosition::Alone;
    bool m_grouped = false;
    UITableViewCellEditingStyle m_editingStyle = UITableViewCellEditingStyle::None;
    // This control, the confirmation button and the reorder grip are created when first needed and
    // afterwards hidden rather than deleted, so each use must allow for null as well as for a
    // hidden view.
    Button *m_editControl = nullptr;
    Button *m_confirm = nullptr;
    View *m_reorder = nullptr;
    // Set once the current touch has counted as a swipe. It keeps the swipe from being reported
    // twice and keeps the release from counting as a tap.
    bool m_swiping = false;
    // In the cell's own coordinates; the distance of a swipe is measured from here.
    CGPoint m_touchStart;
};

// Only the row count and the cell have to be supplied. The defaults describe one section without
// titles, whose rows may be edited but not moved, and whose commit and move calls do nothing; a
// source that offers either must override them to change its own data.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *) { return 1; }
    virtual int numberOfRowsInSection(TableView *tableView, int section) = 0;
    virtual TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) = 0;
    virtual QString titleForHeaderInSection(TableView *, int) { return {}; }
    virtual QString titleForFooterInSection(TableView *, int) { return {}; }
    virtual bool canEditRowAtIndexPath(TableView *, IndexPath) { return true; }
    virtual bool canMoveRowAtIndexPath(TableView *, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView *, UITableViewCellEditingStyle, IndexPath) {}
    virtual void moveRowAtIndexPath(TableView *, IndexPath, IndexPath) {}
};

// Extends the scroll delegate, so one object can answer for both scrolling and rows. Each method
// has a default, so an implementation overrides only what it needs.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative height means the table's own.
    virtual float heightForRowAtIndexPath(TableView *, IndexPath) { return -1; }
    virtual float heightForHeaderInSection(TableView *, int) { return -1; }
    virtual float heightForFooterInSection(TableView *, int) { return -1; }
    // The table takes the view.
    virtual View *viewForHeaderInSection(TableView *, int) { return nullptr; }
    virtual View *viewForFooterInSection(TableView *, int) { return nullptr; }
    virtual void willDisplayCell(TableView *, TableViewCell *, IndexPath) {}
    // Nothing: the row is not selected.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView *, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView *, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView *, IndexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView *, IndexPath) {}
    // Delete is the default; a table whose rows should show the insert control, or none, has to
    // override this.
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView *, IndexPath)
    {
        return UITableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView *, IndexPath) { return QStringLiteral("Delete"); }
    virtual void willBeginEditingRowAtIndexPath(TableView *, IndexPath) {}
    virtual void didEndEditingRowAtIndexPath(TableView *, IndexPath) {}
    // Receives the row being moved and then the row proposed for it. The default accepts the
    // proposal; returning another path redirects the move.
    virtual IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView *, IndexPath, IndexPath proposed) { return proposed; }
};

class TableView : public ScrollView {
    Q_OBJECT
public:
    explicit TableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);
    ~TableView() override;

    UITableViewStyle style() const { return m_style; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    // Only stores the pointer: no counts or cells are asked for here.
    void setDataSource(TableViewDataSource *dataSource) { m_dataSource = dataSource; }
    TableViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate *delegate);

    float rowHeight() const { return m_rowHeight; }
    void setRowHeight(float height);
    float sectionHeaderHeight() const { return m_headerHeight; }
    // Stores the number without a new layout, so section positions already worked out keep the old
    // height until they are next computed. The same goes for the footer height.
    void setSectionHeaderHeight(float height) { m_headerHeight = height; }
    float sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(float height) { m_footerHeight = height; }
    View *tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(View *view);
    View *tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(View *view);
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style)
    {
        m_separatorStyle = style;
        update();
    }
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color)
    {
        m_separatorColor = color;
        update();
    }
    bool allowsSelection() const { return m_allowsSelection; }
    // Cells read this when a touch begins, so a change counts from the next touch. A row that is
    // already selected is not deselected here.
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    // Has an effect only together with allowsSelection, since takesSelection needs both while the
    // table is editing.
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    void reloadData();
    void reloadSections(const QList<int> &sections, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const QList<IndexPath> &paths, UITableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const QList<IndexPath> &paths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const QList<IndexPath> &paths, UITableViewRowAnimation animation);
    void insertSections(const QList<int> &sections, UITableViewRowAnimation animation);
    void deleteSections(const QList<int> &sections, UITableViewRowAnimation animation);
    // Changes between these are applied together at the end.
    void beginUpdates();
    void endUpdates();

    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);
    TableViewCell *cellForRowAtIndexPath(IndexPath indexPath) const;
    QList<TableViewCell *> visibleCells() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    // Holds one path at most, so the table has a single selection; empty means that no row is
    // selected.
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    // Reads the stored layout. After the data source has gained or lost a section, this gives the
    // old number until the layout is rebuilt.
    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    // In content coordinates.
    CGRect rectForRowAtIndexPath(IndexPath indexPath) const;
    CGRect rectForHeaderInSection(int section) const;
    CGRect rectForFooterInSection(int section) const;
    void scrollToRowAtIndexPath(IndexPath indexPath, UITableViewScrollPosition position, bool animated);

    // From the cells.
    void cellTapped(TableViewCell *cell);
    // Called by the cell's detail disclosure button; a tap on the rest of the cell goes to
    // cellTapped.
    void accessoryTapped(TableViewCell *cell);
    // Called by the round control at the left of an editing cell. The cell calls it for the insert
    // style as well, so the caller's style has to be looked up and not taken from the method's
    // name.
    void deleteControlTapped(TableViewCell *cell);
    // Called by the confirmation button, which showDeleteConfirmation creates.
    void deleteConfirmed(TableViewCell *cell);
    // Called at most once per touch, while the finger is still down, and only by a cell that is
    // not editing.
    void swipedToDelete(TableViewCell *cell);
    // Called for each move of the grip. The position is in the table's content coordinates, as are
    // the row rectangles, so the two can be compared directly.
    void reorderMoved(TableViewCell *cell, float contentY);
    void reorderEnded(TableViewCell *cell, float contentY);
    // The keyboard moves from cell's row to the row step rows further
    // (through the sections), scrolled into sight.
    void moveKeyFocus(TableViewCell *cell, int step);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void didScroll() override;

private:
    // Geometry and titles of one section, held without any cell, so that a row's place can be
    // known when no cell exists for it.
    struct Section {
        float headerY = 0, headerHeight = 0, footerY = 0, footerHeight = 0;
        QString header, footer;
        std::vector<float> rowY, rowHeight;
    };
    void rebuildLayout();
    void placeSectionViews();
    void showVisibleRows();
    // Each column of the rows on show (the cells' text labels, their detail
    // labels, of one font) reads in one size: the largest at which every
    // row's text fits, as the longest would shrink to alone.
    void readRowsInOneSize();
    void recycle(TableViewCell *cell);
    void configure(TableViewCell *cell, IndexPath path);
    // Outside editing only the first flag counts; while editing both must be set. With
    // allowsSelection true, editing true and the during-editing flag false the result is false.
    // TableViewCell::touchesBegan makes the same test for the highlight, so the two must change
    // together.
    bool takesSelection() const { return m_allowsSelection && (!m_editing || m_allowsSelectionDuringEditing); }
    // The row whose cell has the keyboard focus.
    std::optional<IndexPath> keyFocusRow() const;
    float horizontalInset() const;
    IndexPath rowNearest(float contentY) const;
    void endSwipe();

    UITableViewStyle m_style;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    // Matches the height a new cell is constructed with.
    float m_rowHeight = 44;
    float m_headerHeight = 22, m_footerHeight = 22;
    // Guarded pointers, which turn null if one of these views is destroyed elsewhere.
    QPointer<View> m_tableHeader, m_tableFooter;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyle::SingleLine;
    QColor m_separatorColor = QColor(224, 224, 224);
    bool m_allowsSelection = true, m_allowsSelectionDuringEditing = false, m_editing = false;
    int m_updates = 0;
    bool m_pendingReload = false;
    std::vector<Section> m_sections;
    QList<View *> m_sectionViews;
    // Ordered by path, so a walk through it meets the cells from the top of the table down.
    // Looking up a path is direct, but finding the path of a cell means searching the values.
    std::map<IndexPath, TableViewCell *> m_visible;
    // Cells waiting to be handed out again, in a list for each identifier because several of one
    // kind can wait at once.
    QHash<QString, QList<TableViewCell *>> m_reusable;
    // A path rather than a cell, so the selection can outlast the cell that showed it. It names a
    // position: after an insertion above, the same path means a different row unless it is
    // adjusted.
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_swiped;
};

} // namespace tw
