/*
 * Covers the screen while a job prints, with a status line, page count, two progress bars, a
 * spinner and a Cancel button. It starts hidden; place lays out the parts, and showJob or showBusy
 * reveals them. showProgress and showCancelling then update what is visible until hideOverlay. The
 * overlay does not stop a job itself: the button just calls the function given to the constructor.
 */
#include "printdialog/PrintingOverlay.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"

namespace tw {

PrintingOverlay::PrintingOverlay(std::function<void()> cancel)
{
    setBackgroundColor(QColor(0, 0, 0, 200));
    setMeantToCover(this);
    m_printStatus = new Label;
    m_pageNumber = new Label;
    for (Label *l : {m_printStatus, m_pageNumber}) {
        l->setTextColor(Qt::white);
        l->setBackgroundColor(Qt::transparent);
        l->setTextAlignment(UITextAlignment::Center);
        addSubview(l);
    }
    m_pageProgressView = new ProgressView(UIProgressViewStyle::Default);
    m_progressView = new ProgressView(UIProgressViewStyle::Bar);
    m_activityView = new ActivityIndicatorView(UIActivityIndicatorViewStyle::White);
    m_cancelButton = new Button(UIButtonType::RoundedRect);
    m_cancelButton->setTitle(localizedString(QStringLiteral("Cancel")), UIControlStateNormal);
    m_cancelButton->setTitle(localizedString(QStringLiteral("Cancel")), UIControlStateHighlighted);
    // The function is moved into the handler and called without a check, so it must not be empty.
    m_cancelButton->addTarget([cancel = std::move(cancel)](Control *) { cancel(); }, UIControlEventTouchUpInside);
    // The list type is spelled out because the elements are pointers to different classes, from
    // which no common type would be deduced.
    for (View *v : std::initializer_list<View *>{m_pageProgressView, m_progressView, m_activityView, m_cancelButton})
        addSubview(v);
    m_progressView->setProgress(1.0f);
    m_activityView->stopAnimating();
    setHidden(true);
}

// Positions the parts as well as the overlay. showJob sets the overlay's frame alone, so this has
// to be called again when the size changes.
void PrintingOverlay::place(CGSize size)
{
    setFrame(CGRectMake(0, 0, size.width, size.height));
    // The column is 280 wide, hence the 140: a size of 320 by 480 puts its corner at (20, 150).
    // The spinner and the button are offset so that their middles also fall on the centre line.
    const float boxX = size.width / 2 - 140, boxY = size.height / 2 - 90;
    m_printStatus->setFrame(CGRectMake(boxX, boxY, 280, 24));
    m_pageNumber->setFrame(CGRectMake(boxX, boxY + 28, 280, 24));
    m_pageProgressView->setFrame(CGRectMake(boxX, boxY + 60, 280, 10));
    m_progressView->setFrame(CGRectMake(boxX, boxY + 80, 280, 10));
    m_activityView->setFrame(CGRectMake(boxX + 130, boxY - 30, 20, 20));
    m_cancelButton->setFrame(CGRectMake(boxX + 90, boxY + 100, 100, 34));
}

// Resets whatever the last use left behind: page text, progress, bars hidden by showBusy, and a
// Cancel button disabled by showCancelling.
void PrintingOverlay::showJob(CGRect frame)
{
    m_pageNumber->setText(QString()); // the pages show once the printer takes the job
    setFrame(frame);
    setHidden(false);
    raise();
    m_pageProgressView->setProgress(0);
    m_progressView->setProgress(0);
    m_printStatus->setText(localizedString(QStringLiteral("Printing...")));
    m_cancelButton->setEnabled(true);
    for (View *v : std::initializer_list<View *>{m_cancelButton, m_progressView, m_pageProgressView})
        v->setHidden(false);
    m_activityView->setHidden(true);
}

void PrintingOverlay::showBusy(CGRect frame, const QString &message)
{
    // Must come first, because it sets the printing text and shows the controls that the next
    // lines replace and hide.
    showJob(frame);
    m_printStatus->setText(message);
    for (View *v : std::initializer_list<View *>{m_cancelButton, m_progressView, m_pageProgressView})
        v->setHidden(true);
    spin(true);
}

// Texts and the state of the button are left alone; the next showJob resets them.
void PrintingOverlay::hideOverlay()
{
    setHidden(true);
    m_progressView->setProgress(1.0f);
    m_activityView->stopAnimating();
}

void PrintingOverlay::showProgress(const PrintJobProgress &p)
{
    // While connecting, the page text and both bars keep their last values.
    if (p.connecting) {
        m_printStatus->setText(localizedString(QStringLiteral("Connecting...")));
        spin(true);
        return;
    }
    m_printStatus->setText(localizedString(QStringLiteral("Printing...")));
    spin(false);
    // With 2 pages begun out of 5 this reads "2 / 5".
    m_pageNumber->setText(QString::number(p.pagesBegun) + QStringLiteral(" / %1").arg(p.pages));
    m_pageProgressView->setProgress(p.pageProgress);
    // A negative value carries no progress, so the bar stays where it was.
    if (p.bandProgress >= 0)
        m_progressView->setProgress(p.bandProgress);
}

void PrintingOverlay::showCancelling()
{
    m_printStatus->setText(localizedString(QStringLiteral("Canceling...")));
    // A second press cannot call the cancel function again. showProgress does not touch the
    // button, so it stays disabled until the next showJob.
    m_cancelButton->setEnabled(false);
    spin(true);
}

// Visibility and animation change together, so a hidden spinner is not left running.
void PrintingOverlay::spin(bool on)
{
    m_activityView->setHidden(!on);
    if (on)
        m_activityView->startAnimating();
    else
        m_activityView->stopAnimating();
}

} // namespace tw
