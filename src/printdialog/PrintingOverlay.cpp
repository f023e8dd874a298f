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
    m_status = new Label;
    m_pageNumber = new Label;
    for (Label *l : {m_status, m_pageNumber}) {
        l->setTextColor(Qt::white);
        l->setBackgroundColor(Qt::transparent);
        l->setTextAlignment(UITextAlignment::Center);
        addSubview(l);
    }
    m_pageProgress = new ProgressView(UIProgressViewStyle::Default);
    m_bandProgress = new ProgressView(UIProgressViewStyle::Bar);
    m_activity = new ActivityIndicatorView(UIActivityIndicatorViewStyle::White);
    m_cancelButton = new Button(UIButtonType::RoundedRect);
    m_cancelButton->setTitle(localizedString(QStringLiteral("Cancel")), UIControlStateNormal);
    m_cancelButton->setTitle(localizedString(QStringLiteral("Cancel")), UIControlStateHighlighted);
    m_cancelButton->addTarget([cancel = std::move(cancel)](Control *) { cancel(); }, UIControlEventTouchUpInside);
    for (View *v : std::initializer_list<View *>{m_pageProgress, m_bandProgress, m_activity, m_cancelButton})
        addSubview(v);
    m_bandProgress->setProgress(1.0f);
    m_activity->stopAnimating();
    setHidden(true);
}

void PrintingOverlay::place(CGSize size)
{
    setFrame(CGRectMake(0, 0, size.width, size.height));
    const float boxX = size.width / 2 - 140, boxY = size.height / 2 - 90;
    m_status->setFrame(CGRectMake(boxX, boxY, 280, 24));
    m_pageNumber->setFrame(CGRectMake(boxX, boxY + 28, 280, 24));
    m_pageProgress->setFrame(CGRectMake(boxX, boxY + 60, 280, 10));
    m_bandProgress->setFrame(CGRectMake(boxX, boxY + 80, 280, 10));
    m_activity->setFrame(CGRectMake(boxX + 130, boxY - 30, 20, 20));
    m_cancelButton->setFrame(CGRectMake(boxX + 90, boxY + 100, 100, 34));
}

void PrintingOverlay::showJob(CGRect frame)
{
    m_pageNumber->setText(QString()); // the pages show once the printer takes the job
    setFrame(frame);
    setHidden(false);
    raise();
    m_pageProgress->setProgress(0);
    m_bandProgress->setProgress(0);
    m_status->setText(localizedString(QStringLiteral("Printing...")));
    m_cancelButton->setEnabled(true);
    for (View *v : std::initializer_list<View *>{m_cancelButton, m_bandProgress, m_pageProgress})
        v->setHidden(false);
    m_activity->setHidden(true);
}

void PrintingOverlay::showBusy(CGRect frame, const QString &message)
{
    showJob(frame);
    m_status->setText(message);
    for (View *v : std::initializer_list<View *>{m_cancelButton, m_bandProgress, m_pageProgress})
        v->setHidden(true);
    spin(true);
}

void PrintingOverlay::hideOverlay()
{
    setHidden(true);
    m_bandProgress->setProgress(1.0f);
    m_activity->stopAnimating();
}

void PrintingOverlay::showProgress(const PrintJobProgress &p)
{
    if (p.connecting) {
        m_status->setText(localizedString(QStringLiteral("Connecting...")));
        spin(true);
        return;
    }
    m_status->setText(localizedString(QStringLiteral("Printing...")));
    spin(false);
    m_pageNumber->setText(QString::number(p.pagesBegun) + QStringLiteral(" / %1").arg(p.pages));
    m_pageProgress->setProgress(p.pageProgress);
    if (p.bandProgress >= 0)
        m_bandProgress->setProgress(p.bandProgress);
}

void PrintingOverlay::showCancelling()
{
    m_status->setText(localizedString(QStringLiteral("Canceling...")));
    m_cancelButton->setEnabled(false);
    spin(true);
}

void PrintingOverlay::spin(bool on)
{
    m_activity->setHidden(!on);
    if (on)
        m_activity->startAnimating();
    else
        m_activity->stopAnimating();
}

} // namespace tw
