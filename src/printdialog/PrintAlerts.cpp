/*
 * Shows alerts that carry their id as the view's tag, and passes the id and button index to one
 * callback.
 */
#include "printdialog/PrintAlerts.h"

namespace tw {

PrintAlerts::PrintAlerts(Answered answered) : m_answered(std::move(answered)) {}

PrintAlerts::~PrintAlerts()
{
    if (m_view)
        m_view->setDelegate(nullptr);
}

void PrintAlerts::show(PrintAlert id, const QString &title, const QString &message, const QString &cancel,
                       const QStringList &others)
{
    auto *alert = new AlertView(title, message, this, cancel, others);
    alert->setTag(int(id));
    m_shown = id;
    m_view = alert;
    alert->show();
}

void PrintAlerts::clickedButtonAtIndex(AlertView *alert, int index)
{
    const PrintAlert id = PrintAlert(alert->tag());
    // Cleared before the callback, so that an alert shown from there stays remembered.
    m_shown = PrintAlert::None;
    m_answered(id, index);
}

} // namespace tw
