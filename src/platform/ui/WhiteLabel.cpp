/*
 * Makes a label with white text on a transparent background.
 */
#include "platform/ui/WhiteLabel.h"

namespace tw {

Label *whiteLabel(CGRect frame, const QString &text, const UIFont &font)
{
    // Has no parent yet, so the caller owns it until a parent takes it.
    auto *label = new Label(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(Qt::white);
    label->setBackgroundColor(Qt::transparent);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

} // namespace tw
