#pragma once
// The print dialog's alerts. Each is told apart by its id, never by its
// text; the one shown is remembered until a button answers it, and the
// answer goes back to the dialog with the id.
#include "platform/ui/AlertView.h"

#include <QPointer>
#include <QStringList>
#include <functional>

namespace tw {

enum class PrintAlert {
    None,
    PrinterStopped,
    CommunicationError,
    ConnectError,
    PrintError,
    UnsupportedPaper,
    NoAddress,
    NoEncoder,
    ContentError
};

class PrintAlerts : public AlertViewDelegate {
public:
    using Answered = std::function<void(PrintAlert id, int index)>;

    explicit PrintAlerts(Answered answered);
    // An alert still shown answers no one once this is gone.
    ~PrintAlerts() override;

    void show(PrintAlert id, const QString &title, const QString &message, const QString &cancel, const QStringList &others = {});
    PrintAlert shown() const { return m_shown; }
    AlertView *view() const { return m_view; }

    void clickedButtonAtIndex(AlertView *alert, int index) override;

private:
    Answered m_answered;
    PrintAlert m_shown = PrintAlert::None;
    QPointer<AlertView> m_view;
};

} // namespace tw
