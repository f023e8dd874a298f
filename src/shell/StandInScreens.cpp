/*
 * Builds a placeholder screen: the constructor keeps a source key and a detail line, and loadView
 * turns them into one centred, wrapping label.
 */
#include "shell/StandInScreens.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Label.h"

namespace tw {

StandInViewController::StandInViewController(const QString &source, const QString &detail)
    : m_source(source), m_detail(detail)
{
    setTitle(localizedString(source));
}

void StandInViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(QColor(235, 235, 240));
    auto *label = new Label(CGRectInset(root->bounds(), 20, 40));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label->setNumberOfLines(0);
    label->setLineBreakMode(UILineBreakMode::WordWrap);
    label->setTextAlignment(UITextAlignment::Center);
    // The source's name is localised on its own before it fills %1; an empty detail adds nothing,
    // not even the blank line.
    label->setText(localizedString(QStringLiteral("%1 is not available yet.")).arg(localizedString(m_source)) +
                   (m_detail.isEmpty() ? QString() : QStringLiteral("\n\n") + m_detail));
    root->addSubview(label);
    setView(root);
}

} // namespace tw
