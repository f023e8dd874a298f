/*
 * Builds the busy overlay and puts it on and off a host view. The constructor lays everything out
 * once for a sheet of 320 by 480; showIn() then stretches the sheet to the host, and the box keeps
 * its size and its place in the middle. The same object can be shown again after hide().
 */
#include "mail/ui/ProcessIndicatorView.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

namespace tw {

namespace {

constexpr float kBoxWidth = 180;
constexpr float kBoxHeight = 120;
constexpr float kCornerRadius = 10;

// The box: black at 75 %, its corners rounded, transparent outside them.
class RoundedBox : public View {
public:
    explicit RoundedBox(CGRect frame) : View(frame) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.75f));
    }
};

} // namespace

ProcessIndicatorView::ProcessIndicatorView() : View(CGRectMake(0, 0, 320, 480))
{
    setBackgroundColor(Qt::transparent);
    // Starts at (70, 180). Since all four margins are flexible, a host of 768 by 1024 moves it to
    // (294, 452) without resizing it.
    m_containerView = new RoundedBox(CGRectMake((320 - kBoxWidth) / 2, (480 - kBoxHeight) / 2, kBoxWidth, kBoxHeight));
    m_containerView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                         UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(m_containerView);

    m_indicatorView = new ActivityIndicatorView(UIActivityIndicatorViewStyle::WhiteLarge);
    const CGSize spinner = m_indicatorView->frame().size;
    // Coordinates are the box's own: a spinner 37 wide would sit at x = 71.5.
    m_indicatorView->setFrame(CGRectMake((kBoxWidth - spinner.width) / 2, 28, spinner.width, spinner.height));
    m_containerView->addSubview(m_indicatorView);

    m_messageLabel = new Label(CGRectMake(8, kBoxHeight - 40, kBoxWidth - 16, 24));
    m_messageLabel->setTextColor(Qt::white);
    m_messageLabel->setFont(UIFont::boldSystemFontOfSize(15));
    m_messageLabel->setTextAlignment(UITextAlignment::Center);
    // A long message shrinks from 15 points down to 10 at the least to stay on its one line.
    m_messageLabel->setAdjustsFontSizeToFitWidth(true);
    m_messageLabel->setMinimumFontSize(10);
    m_messageLabel->setText(localizedString(QStringLiteral("Loading...")));
    m_containerView->addSubview(m_messageLabel);
}

// Changes the visible label only; message() keeps its separate string.
void ProcessIndicatorView::messageSetting(const QString &text) { m_messageLabel->setText(text); }

void ProcessIndicatorView::startAnimating() { m_indicatorView->startAnimating(); }

void ProcessIndicatorView::stopAnimating() { m_indicatorView->stopAnimating(); }

void ProcessIndicatorView::showIn(View *host)
{
    // Uses bounds, not frame, because the overlay lives in the host's own coordinates. The host
    // must not be null.
    setFrame(host->bounds());
    host->addSubview(this);
    setHidden(false);
    startAnimating();
}

void ProcessIndicatorView::hide()
{
    stopAnimating();
    // Also makes isShown() false, as that asks only for a superview.
    removeFromSuperview();
}

} // namespace tw
