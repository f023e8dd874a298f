/*
 * Builds, lays out and paints one row and turns touches, keys and button taps into calls on its
 * table. The setters change a flag or a child view and then run layoutSubviews, which decides what
 * occupies the left and right edges and gives the rest to the content view. paintEvent draws the
 * background and the character accessories, and relies on the hidden flags that layoutSubviews
 * left on the confirmation button and the grip. When a cell enters editing, setEditing has to come
 * before setEditingControls, because the latter reads the editing flag to decide whether its
 * control shows.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/KeyFocus.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tw {

namespace {

// Also the colour of the main label in the Value2 style.
const QColor kCheckmark = QColor::fromRgbF(0.2f, 0.3f, 0.52f);
// Used twice: layoutSubviews keeps this much free at the right and paintEvent centres the
// character in an area of the same width.
constexpr float kAccessoryWidth = 30;
// A gap of 4, the 30 wide button and another gap of 4, as placed in layoutSubviews.
constexpr float kEditControlWidth = 38;
constexpr float kReorderWidth = 38;

// The three-line grip that drags a row while the table is editing.
class ReorderGrip : public View {
public:
    explicit ReorderGrip(TableViewCell *cell) : View(CGRectMake(0, 0, kReorderWidth, 44)), m_cell(cell) {}
    // Brings the cell in front of its siblings, so it is not covered by the rows it is dragged
    // across.
    void touchesBegan(const TouchSet &) override { m_cell->raise(); }
    void touchesMoved(const TouchSet &touches) override
    {
        // The touch is converted to the table's content and not to the grip, so the value stays
        // meaningful when the cell itself is moved during the drag.
        if (TableView *table = m_cell->table())
            table->reorderMoved(m_cell, touches.first().locationInView(table->contentView()).y);
    }
    void touchesEnded(const TouchSet &touches) override
    {
        if (TableView *table = m_cell->table())
            table->reorderEnded(m_cell, touches.first().locationInView(table->contentView()).y);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(QColor(150, 150, 150), 2));
        // With the grip 38 wide and 44 high the centre is (19, 22), giving lines from x 10 to 28
        // at y 17, 22 and 27.
        const int cx = width() / 2, cy = height() / 2;
        for (int dy : {-5, 0, 5})
            p.drawLine(cx - 9, cy + dy, cx + 9, cy + dy);
    }

private:
    TableViewCell *m_cell;
};

} // namespace

// Creates the views a cell always has, sets the fonts and colours of its style, and leaves
// positions to the layoutSubviews call at the end. The 320 by 44 size is only a start; the layout
// works from the current bounds.
TableViewCell::TableViewCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : View(CGRectMake(0, 0, 320, 44)), m_reuseIdentifier(reuseIdentifier), m_style(style), m_contentView(new View(bounds())),
      m_textLabel(new Label), m_imageView(new ImageView)
{
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_contentView);
    // The image and labels sit in the content view and not in the cell, so they move and narrow
    // together when controls take space at the edges.
    m_contentView->addSubview(m_imageView);
    m_contentView->addSubview(m_textLabel);
    m_textLabel->setHighlightedTextColor(Qt::white);
    switch (style) {
    case UITableViewCellStyle::Default:
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(20));
        break;
    case UITableViewCellStyle::Subtitle:
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(18));
        break;
    case UITableViewCellStyle::Value1:
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(17));
        break;
    case UITableViewCellStyle::Value2:
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(12));
        m_textLabel->setTextColor(kCheckmark);
        m_textLabel->setTextAlignment(UITextAlignment::Right);
        break;
    }
    // In the default style the detail label stays null, which is why showHighlight tests it and
    // layoutSubviews touches it only in the other styles.
    if (style != UITableViewCellStyle::Default) {
        m_detailLabel = new Label;
        m_detailLabel->setHighlightedTextColor(Qt::white);
        m_contentView->addSubview(m_detailLabel);
        if (style == UITableViewCellStyle::Subtitle) {
            m_detailLabel->setFont(UIFont::systemFontOfSize(14));
            m_detailLabel->setTextColor(QColor(128, 128, 128));
        } else if (style == UITableViewCellStyle::Value1) {
            m_detailLabel->setFont(UIFont::systemFontOfSize(17));
            m_detailLabel->setTextColor(QColor(56, 84, 135));
            m_detailLabel->setTextAlignment(UITextAlignment::Right);
        } else {
            m_detailLabel->setFont(UIFont::boldSystemFontOfSize(15));
        }
    }
    layoutSubviews();
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setAccessoryType(UITableViewCellAccessoryType type)
{
    m_accessory = type;
    // The button is created once. Choosing another type later leaves it in place, and
    // layoutSubviews hides it.
    if (type == UITableViewCellAccessoryType::DetailDisclosureButton && !m_detailButton) {
        m_detailButton = new Button(UIButtonType::DetailDisclosure);
        m_detailButton->setAccessibleName(QStringLiteral("More Info"));
        // The table is looked up at the time of the tap, so the button works even if setTable is
        // called after this.
        m_detailButton->addTarget(
            [this](Control *) {
                if (m_table)
                    m_table->accessoryTapped(this);
            },
            UIControlEventTouchUpInside);
        addSubview(m_detailButton);
    }
    // Both calls are needed: the layout changes the room left for the text, and the repaint draws
    // or removes a checkmark or arrow, which is not a view.
    layoutSubviews();
    update();
}

// Replaces the custom accessory. Null removes it, and passing the view already in use keeps it.
void TableViewCell::setAccessoryView(View *view)
{
    // Deletion waits for the event loop, so the old view may itself be the one whose event handler
    // led here.
    if (m_accessoryView && m_accessoryView != view)
        m_accessoryView->deleteLater();
    m_accessoryView = view;
    if (view)
        addSubview(view);
    layoutSubviews();
}

void TableViewCell::setEditingAccessoryType(UITableViewCellAccessoryType type)
{
    m_editingAccessory = type;
    update();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    // Combines both flags, so clearing one leaves the cell lit if the other is set: a selected row
    // that is pressed and released stays lit.
    showHighlight(m_selected || m_highlighted);
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    showHighlight(m_selected || m_highlighted);
}

void TableViewCell::showHighlight(bool on)
{
    // With the None style the labels keep their normal colours. paintEvent makes the same test for
    // the background, and the two must agree or white text would stand on a white cell.
    on = on && m_selectionStyle != UITableViewCellSelectionStyle::None;
    m_textLabel->setHighlighted(on);
    if (m_detailLabel)
        m_detailLabel->setHighlighted(on);
    update();
}

void TableViewCell::setEditing(bool editing, bool)
{
    // Set before the confirmation is closed, because closing it runs a layout that reads this
    // flag. The left control is not shown or hidden here; setEditingControls does that.
    m_editing = editing;
    if (!editing)
        showDeleteConfirmation(false);
    layoutSubviews();
    update();
}

void TableViewCell::setIndentationLevel(int level)
{
    m_indentation = level;
    layoutSubviews();
}

// Clears what belonged to the row shown before. Texts, image, accessories and indentation are
// kept, so whoever fills the cell again must set those that can differ between rows.
void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
    showDeleteConfirmation(false);
    setAlpha(1);
}

void TableViewCell::setGroupPosition(GroupPosition position, bool grouped)
{
    m_position = position;
    m_grouped = grouped;
    update();
}

// Chooses the left control and whether the row has a grip. Call it again after the editing state
// changes, since the left control's visibility is decided here.
void TableViewCell::setEditingControls(UITableViewCellEditingStyle style, bool reorder)
{
    m_editingStyle = style;
    if (style != UITableViewCellEditingStyle::None && !m_editControl) {
        m_editControl = new Button(UIButtonType::Custom);
        m_editControl->setFont(UIFont::boldSystemFontOfSize(20));
        m_editControl->addTarget(
            [this](Control *) {
                if (m_table)
                    m_table->deleteControlTapped(this);
            },
            UIControlEventTouchUpInside);
        addSubview(m_editControl);
    }
    if (m_editControl) {
        const bool insert = style == UITableViewCellEditingStyle::Insert;
        // Insert gets a green plus and any other style a red minus; with None the minus is set too
        // but stays hidden.
        m_editControl->setTitle(insert ? QStringLiteral("\u2295") : QStringLiteral("\u2296"), UIControlStateNormal);
        m_editControl->setTitleColor(insert ? QColor(40, 160, 40) : QColor(210, 30, 30), UIControlStateNormal);
        // Hidden again for None because a reused cell may still have the control from an earlier
        // row.
        m_editControl->setHidden(style == UITableViewCellEditingStyle::None || !m_editing);
    }
    m_showsReorder = reorder;
    // The grip is only created here. Whether it shows depends on the editing flag and the
    // confirmation, which layoutSubviews weighs.
    if (reorder && !m_reorder) {
        m_reorder = new ReorderGrip(this);
        addSubview(m_reorder);
    }
    layoutSubviews();
}

void TableViewCell::showDeleteConfirmation(bool show, const QString &title)
{
    // A request to hide on a cell that has not yet shown the confirmation creates no button.
    if (show && !m_confirm) {
        m_confirm = new Button(UIButtonType::Custom);
        m_confirm->setBackgroundColor(QColor(204, 30, 30));
        m_confirm->addTarget(
            [this](Control *) {
                if (m_table)
                    m_table->deleteConfirmed(this);
            },
            UIControlEventTouchUpInside);
        addSubview(m_confirm);
    }
    if (m_confirm) {
        // An empty title falls back to "Delete", so the button is not left blank.
        if (show)
            m_confirm->setTitle(title.isEmpty() ? QStringLiteral("Delete") : title, UIControlStateNormal);
        m_confirm->setHidden(!show);
    }
    layoutSubviews();
}

// Asks for the button's own hidden flag and not whether it can be seen on screen, so the answer
// also holds while the table is not shown.
bool TableViewCell::isShowingDeleteConfirmation() const { return m_confirm && !m_confirm->isHidden(); }

// Works inwards from both edges: left and right collect the space taken by controls, and the
// content view gets what remains. A 320 wide cell with the edit control and the grip loses 38 on
// each side and keeps 244.
void TableViewCell::layoutSubviews()
{
    if (!m_contentView)
        return;
    const float w = bounds().size.width, h = bounds().size.height;
    // Ten per level, and the edit control moves along: at level 2 it starts at 24.
    float left = 10.0f * float(m_indentation);
    float right = 0;
    if (m_editControl && !m_editControl->isHidden()) {
        m_editControl->setFrame(CGRectMake(left + 4, (h - 30) / 2, 30, 30));
        left += kEditControlWidth;
    }
    // The delete confirmation takes the place of the reorder grip.
    if (m_reorder)
        m_reorder->setHidden(!(m_showsReorder && m_editing) || isShowingDeleteConfirmation());
    // Comes after the grip's hidden flag is updated, since the second branch reads it. The button
    // is 64 wide with 8 free on both sides, which makes the 80 taken from the content.
    if (isShowingDeleteConfirmation()) {
        m_confirm->setFrame(CGRectMake(w - 72, (h - 30) / 2, 64, 30));
        right = 80;
    } else if (m_reorder && !m_reorder->isHidden()) {
        m_reorder->setFrame(CGRectMake(w - kReorderWidth, 0, kReorderWidth, h));
        right = kReorderWidth;
    }
    // Outside editing the grip is hidden, so when this is true neither branch above has taken any
    // space and right is still 0.
    const bool showAccessory = !m_editing && !isShowingDeleteConfirmation();
    // A custom view goes before the accessory type. It keeps its own size, is centred in height
    // and has 10 free on both sides.
    if (m_accessoryView) {
        m_accessoryView->setHidden(!showAccessory);
        const CGSize size = m_accessoryView->frame().size;
        m_accessoryView->setFrame(CGRectMake(w - size.width - 10, (h - size.height) / 2, size.width, size.height));
        if (showAccessory)
            right = size.width + 20;
    } else if (m_detailButton) {
        const bool shows = showAccessory && m_accessory == UITableViewCellAccessoryType::DetailDisclosureButton;
        m_detailButton->setHidden(!shows);
        // The button ends 10 short of the edge; its width of 29 and a gap of 5 to the text make up
        // the 44 taken below.
        m_detailButton->setFrame(CGRectMake(w - 39, (h - 31) / 2, 29, 31));
        if (shows)
            right = 44;
    }
    // These two types are painted and have no view, so only their room is set aside here.
    if (showAccessory && !m_accessoryView &&
        (m_accessory == UITableViewCellAccessoryType::Checkmark ||
         m_accessory == UITableViewCellAccessoryType::DisclosureIndicator))
        right = std::max(right, kAccessoryWidth);
    // Held at zero because indentation and controls can take more than a very narrow cell has.
    m_contentView->setFrame(CGRectMake(left, 0, std::max(0.0f, w - left - right), h));

    const float cw = m_contentView->bounds().size.width;
    float x = 10;
    if (!m_imageView->image().isNull()) {
        CGSize size = m_imageView->image().size();
        if (size.height > h) {
            // The width is scaled first, while the old height is still there to give the ratio: a
            // 100 by 88 image in a 44 high cell becomes 50 by 44. Smaller images are not enlarged.
            size.width *= h / size.height;
            size.height = h;
        }
        m_imageView->setFrame(CGRectMake(x, (h - size.height) / 2, size.width, size.height));
        x += size.width + 10;
    } else {
        m_imageView->setFrame(CGRectZero);
    }
    // Leaves 10 free at the right. With a checkmark and no image a 320 wide cell has a content
    // width of 290 and 270 for text.
    const float textWidth = std::max(0.0f, cw - x - 10);
    switch (m_style) {
    case UITableViewCellStyle::Default:
        m_textLabel->setFrame(CGRectMake(x, 0, textWidth, h));
        break;
    case UITableViewCellStyle::Subtitle: {
        // Whole pixels: the title ends where the subtitle starts.
        const float split = std::floor(h * 0.55f);
        // At height 44 the split is 24: the title runs from 2 to 24 and the subtitle from 24 to
        // 42, with 2 free at top and bottom.
        m_textLabel->setFrame(CGRectMake(x, 2, textWidth, split - 2));
        m_detailLabel->setFrame(CGRectMake(x, split, textWidth, std::max(0.0f, h - split - 2)));
        break;
    }
    case UITableViewCellStyle::Value1: {
        // Of a text width of 270 the title gets 148 and the detail the remaining 122, so the two
        // meet without a gap or overlap.
        const float split = std::floor(textWidth * 0.55f);
        m_textLabel->setFrame(CGRectMake(x, 0, split, h));
        m_detailLabel->setFrame(CGRectMake(x + split, 0, textWidth - split, h));
        break;
    }
    case UITableViewCellStyle::Value2:
        // The title column is 24 percent of the content width: at 320 it is 76.8 wide, and the
        // detail starts 6 further on, at 92.8, and ends at 310.
        m_textLabel->setFrame(CGRectMake(x, 0, cw * 0.24f, h));
        m_detailLabel->setFrame(CGRectMake(x + cw * 0.24f + 6, 0, std::max(0.0f, textWidth - cw * 0.24f - 6), h));
        break;
    }
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the one pixel outline falls on pixel centres and is not
    // blurred over two by antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    if (m_grouped) {
        const qreal radius = 9;
        const bool roundTop = m_position == GroupPosition::Alone || m_position == GroupPosition::First;
        const bool roundBottom = m_position == GroupPosition::Alone || m_position == GroupPosition::Last;
        shape.addRoundedRect(r, radius, radius);
        // Adding a rectangle over the upper half fills in the rounded top corners. The same is
        // done below for the lower half, so a Middle cell gets both and ends up square.
        if (!roundTop)
            shape = shape.united(QPainterPath([&] {
                QPainterPath s;
                s.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
                return s;
            }()));
        if (!roundBottom)
            shape = shape.united(QPainterPath([&] {
                QPainterPath s;
                s.addRect(r.adjusted(0, r.height() / 2, 0, 0));
                return s;
            }()));
    } else {
        shape.addRect(QRectF(rect()));
    }
    const bool lit = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyle::None;
    if (lit) {
        QLinearGradient g(0, 0, 0, height());
        if (m_selectionStyle == UITableViewCellSelectionStyle::Gray) {
            g.setColorAt(0, QColor(190, 190, 190));
            g.setColorAt(1, QColor(140, 140, 140));
        } else {
            g.setColorAt(0, QColor(5, 140, 245));
            g.setColorAt(1, QColor(1, 93, 230));
        }
        p.fillPath(shape, g);
    } else {
        // A background colour with zero alpha counts as not set and is painted white.
        p.fillPath(shape, backgroundColor().alpha() ? backgroundColor() : QColor(Qt::white));
    }
    p.setPen(m_grouped ? QColor(171, 171, 171) : QColor(224, 224, 224));
    // Grouped cells are outlined all round, following their corners; plain ones get a single line
    // along the bottom, at y 43.5 in a 44 high cell.
    if (m_grouped)
        p.drawPath(shape);
    else
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));

    const UITableViewCellAccessoryType shown = m_editing ? m_editingAccessory : m_accessory;
    // Something else occupies the right edge in these cases, and a character would be drawn under
    // it.
    if (m_accessoryView || isShowingDeleteConfirmation() || (m_reorder && !m_reorder->isHidden()))
        return;
    const QRectF area(width() - kAccessoryWidth - 4, 0, kAccessoryWidth, height());
    QFont font = p.font();
    font.setBold(true);
    // The detail disclosure type has no branch here because its button paints itself.
    if (shown == UITableViewCellAccessoryType::Checkmark) {
        font.setPixelSize(20);
        p.setFont(font);
        p.setPen(lit ? QColor(Qt::white) : kCheckmark);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("\u2713"));
    } else if (shown == UITableViewCellAccessoryType::DisclosureIndicator) {
        font.setPixelSize(26);
        p.setFont(font);
        p.setPen(lit ? QColor(Qt::white) : QColor(128, 128, 128));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("\u203a"));
    }
}

void TableViewCell::touchesBegan(const TouchSet &touches)
{
    m_touchStart = touches.first().locationInView(this);
    m_swiping = false;
    // The same condition as TableView::takesSelection: a row that cannot be selected does not
    // light up when pressed.
    if (m_table && (!m_editing || m_table->allowsSelectionDuringEditing()) && m_table->allowsSelection())
        setHighlighted(true);
}

void TableViewCell::touchesMoved(const TouchSet &touches)
{
    const CGPoint at = touches.first().locationInView(this);
    // A swipe in either direction counts once it is more than 40 across and less than 20 up or
    // down from the start: 45 and 10 qualifies, 45 and 25 does not. A touch that fails the test is
    // tried again at its next move.
    if (!m_swiping && !m_editing && std::fabs(at.x - m_touchStart.x) > 40 && std::fabs(at.y - m_touchStart.y) < 20) {
        m_swiping = true;
        setHighlighted(false);
        if (m_table)
            m_table->swipedToDelete(this);
    }
}

void TableViewCell::touchesEnded(const TouchSet &touches)
{
    // Cleared before the tap is reported, so a selection the table makes in response is not undone
    // here.
    setHighlighted(false);
    // A finger lifted outside the cell, or after a swipe, does not count as a tap.
    if (!m_swiping && m_table && CGRectContainsPoint(bounds(), touches.first().locationInView(this)))
        m_table->cellTapped(this);
    // Runs after cellTapped returns, so the table must not destroy this cell during that call.
    m_swiping = false;
}

void TableViewCell::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is ignored because some platforms set it for arrow keys; with Shift or
    // Control held the arrows are left to the base class.
    const bool alone = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A key that arrives while the cell itself lacks the focus, for instance from a child, is not
    // taken as a press of the row.
    if (!hasFocus() || !m_table) {
        View::keyPressEvent(event);
    } else if (alone && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        m_table->moveKeyFocus(this, event->key() == Qt::Key_Up ? -1 : 1);
    } else if (KeyFocus::pressesFocused(*event)) {
        // Holding the key presses the row once; the repeats are swallowed here and do not reach
        // the base class. Arrows do repeat, so holding one moves on row by row.
        if (!event->isAutoRepeat()) {
            KeyFocus::logKey(*event, "presses", this);
            // The centre, (160, 22) in a 320 by 44 cell, is well inside the bounds that a release
            // has to fall in to count as a tap.
            tapFromKeyboard(CGPointMake(bounds().size.width / 2, bounds().size.height / 2));
        }
    } else {
        View::keyPressEvent(event);
    }
}

// Ends the touch as touchesEnded does but reports no tap. Without it the highlight would stay on
// after a touch that gets no normal end.
void TableViewCell::touchesCancelled(const TouchSet &)
{
    setHighlighted(false);
    m_swiping = false;
}

} // namespace tw
