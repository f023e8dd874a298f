/*
 * Shows one printer as a table row, with its name on top and a badge and the model below.
 * setPrinterString fills the row and has CategoryView turn the category number into badge text; an
 * empty text leaves the badge undrawn. Selection changes the colours of the two text labels, and
 * layoutSubviews fits everything to the width of the content view.
 */
#include "printdialog/PrinterViewCell.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"

namespace tw {

CategoryView::CategoryView(CGRect frame) : Label(frame)
{
    // The badge paints its own rounded box, and an opaque background would fill in the corners.
    setBackgroundColor(UIColor::clearColor());
    setFont(UIFont::systemFontOfSize(12));
    setTextColor(UIColor::whiteColor());
    setTextAlignment(UITextAlignment::Center);
}

QString CategoryView::textOfCategory(int category)
{
    switch (category) {
    // The empty text makes drawRect skip the box as well. Numbers without a case, 0 among them,
    // fall through to the IP text.
    case -1:
        return {};
    case 1:
        return localizedString("Category_Printer");
    case 2:
        return localizedString("Category_AirPort");
    case 3:
        return localizedString("Category_Shared");
    default:
        return localizedString("Category_IP");
    }
}

void CategoryView::drawRect(CGContext &ctx, CGRect rect)
{
    if (text().isEmpty())
        return;
    const CGRect box = bounds();
    // The saved state keeps the brush, the missing pen and the antialiasing from leaking into the
    // label's drawing. The box is painted first so that the text lands on top of it.
    ctx.painter().save();
    ctx.painter().setRenderHint(QPainter::Antialiasing);
    ctx.painter().setPen(Qt::NoPen);
    ctx.painter().setBrush(UIColor::colorWithWhite(0, 0.3f));
    ctx.painter().drawRoundedRect(QRectF(box.origin.x, box.origin.y, box.size.width, box.size.height), 3, 3);
    ctx.painter().restore();
    Label::drawRect(ctx, rect);
}

PrinterViewCell::PrinterViewCell(const QString &reuseIdentifier)
    : TableViewCell(UITableViewCellStyle::Default, reuseIdentifier), m_printerLabel(newLabelForMainText(true)),
      m_modelLabel(newLabelForMainText(false)), m_categoryView(new CategoryView)
{
    contentView()->addSubview(m_printerLabel);
    contentView()->addSubview(m_modelLabel);
    contentView()->addSubview(m_categoryView);
}

// Makes the bold 18-point name label when main is true, else the grey 12-point one. The
// highlighted colours come into use through setSelected.
Label *PrinterViewCell::newLabelForMainText(bool main)
{
    auto *label = new Label;
    label->setTextColor(main ? UIColor::blackColor() : UIColor::darkGrayColor());
    label->setHighlightedTextColor(main ? UIColor::whiteColor() : UIColor::lightGrayColor());
    label->setFont(main ? UIFont::boldSystemFontOfSize(18) : UIFont::systemFontOfSize(12));
    label->setBackgroundColor(UIColor::whiteColor());
    label->setTextAlignment(UITextAlignment::Left);
    return label;
}

void PrinterViewCell::setPrinterString(const QString &printer, const QString &model, int category, bool isDefault)
{
    m_printerLabel->setText(printer);
    // Both colours are set each time because cells are reused: a row that last showed the default
    // printer would otherwise stay blue.
    m_printerLabel->setTextColor(isDefault ? UIColor::blueColor() : UIColor::blackColor());
    m_modelLabel->setText(model);
    m_categoryView->setCategory(CategoryView::textOfCategory(category));
}

void PrinterViewCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    // The white label backgrounds would cover the selection colour, so they turn clear while
    // selected. The badge is left out, as its background is clear already.
    for (Label *label : {m_printerLabel, m_modelLabel}) {
        label->setBackgroundColor(selected ? UIColor::clearColor() : UIColor::whiteColor());
        label->setHighlighted(selected);
    }
}

void PrinterViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // The labels sit in the content view, left of the accessory: the name
    // above, the badge and the model side by side below it.
    const float w = contentView()->bounds().size.width;
    m_printerLabel->setFrame(CGRectMake(10, 2, w - 20, 22));
    m_categoryView->setFrame(CGRectMake(10, 25, 58, 16));
    // Starts 4 points after the badge, which ends at 68, and leaves 10 at the right: a width of
    // 300 gives 218, ending at 290. A content view narrower than 82 gives 0, not a negative width.
    m_modelLabel->setFrame(CGRectMake(72, 25, std::max(0.0f, w - 82), 16));
}

} // namespace tw
