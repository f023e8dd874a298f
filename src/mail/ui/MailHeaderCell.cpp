/*
 * Lays out a two-line row: sender and date share the top line, the subject has the one below. The
 * constructor fixes fonts, truncation and parent view once, while each layout pass sets frames and
 * text colours anew from the content width and the selection state.
 */
#include "mail/ui/MailHeaderCell.h"

#include "platform/ui/Label.h"

namespace tw {

MailHeaderCell::MailHeaderCell()
    : TableViewCell(UITableViewCellStyle::Default, kReuseIdentifier), m_titleLabel(new Label(CGRectMake(10, 30, 300, 24))),
      m_senderLabel(new Label(CGRectMake(10, 6, 190, 22))), m_dateLabel(new Label(CGRectMake(200, 6, 110, 22)))
{
    m_senderLabel->setFont(UIFont::boldSystemFontOfSize(15));
    m_senderLabel->setLineBreakMode(UILineBreakMode::TailTruncation);
    m_titleLabel->setFont(UIFont::systemFontOfSize(14));
    m_titleLabel->setLineBreakMode(UILineBreakMode::TailTruncation);
    m_titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_dateLabel->setFont(UIFont::systemFontOfSize(13));
    m_dateLabel->setTextAlignment(UITextAlignment::Right);
    m_dateLabel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    for (Label *label : {m_titleLabel, m_senderLabel, m_dateLabel}) {
        label->setBackgroundColor(Qt::transparent);
        contentView()->addSubview(label);
    }
}

void MailHeaderCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // At a width of 320 the sender spans 10 to 200, the date 200 to 310 and the subject 10 to 310,
    // the same frames the constructor starts with.
    const float width = contentView()->bounds().size.width;
    m_titleLabel->setFrame(CGRectMake(10, 30, width - 20, 24));
    m_senderLabel->setFrame(CGRectMake(10, 6, width - 130, 22));
    m_dateLabel->setFrame(CGRectMake(width - 120, 6, 110, 22));
    const bool selected = isSelected() || isHighlighted();
    m_titleLabel->setTextColor(selected ? Qt::white : Qt::black);
    m_senderLabel->setTextColor(selected ? Qt::white : Qt::black);
    m_dateLabel->setTextColor(selected ? QColor(Qt::white) : QColor(170, 170, 170));
}

} // namespace tw
