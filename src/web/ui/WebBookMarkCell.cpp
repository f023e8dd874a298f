/*
 * Builds one indented folder row: the setters store the depth and name, and the next layout pass
 * turns the depth into frames for the icon and label.
 */
#include "web/ui/WebBookMarkCell.h"

#include "webdav/ui/WebImages.h"

namespace tw {

namespace {

constexpr float kRowHeight = 43;
constexpr float kLabelRight = 320;

} // namespace

WebBookMarkCell::WebBookMarkCell(const QString &reuseIdentifier)
    : TableViewCell(UITableViewCellStyle::Default, reuseIdentifier), m_bookmarkLabel(new Label),
      m_folder(new ImageView(webImage(QStringLiteral("folder_24.png"))))
{
    m_bookmarkLabel->setFont(UIFont::boldSystemFontOfSize(19));
    m_bookmarkLabel->setBackgroundColor(Qt::transparent);
    contentView()->addSubview(m_folder);
    contentView()->addSubview(m_bookmarkLabel);
}

void WebBookMarkCell::setHierarchy(int hierarchy)
{
    m_hierarchy = hierarchy;
    setNeedsLayout();
}

void WebBookMarkCell::setBookmarkName(const QString &name)
{
    m_bookmarkName = name;
    m_bookmarkLabel->setText(name);
}

void WebBookMarkCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const bool top = m_hierarchy == 0;
    const float side = top ? 24 : 22;
    // At depth 2 the icon is 22 wide at x 32 (20 + 12) and y 12.5 (10.5 + 2), and the label starts
    // at 64.
    const float x = 10.0f * float(m_hierarchy) + (top ? 10 : 12);
    const float y = (kRowHeight - side) / 2 + (top ? 0 : 2);
    m_folder->setFrame(CGRectMake(x, y, side, side));
    const float labelX = x + side + 10;
    const float labelRight = std::min(kLabelRight, contentView()->frame().size.width);
    // Deep nesting can push the label's start past its right limit; the width then stays at 0
    // instead of going negative.
    m_bookmarkLabel->setFrame(CGRectMake(labelX, 0, std::max(0.0f, labelRight - labelX), kRowHeight));
}

} // namespace tw
