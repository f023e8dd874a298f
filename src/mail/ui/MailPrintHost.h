#pragma once
// What the mail screens ask of the home menu (element 0 of the navigation
// stack) to print: a message (print mode 7) or an attachment (mode 8). The
// home menu implements it; the mail screens find it with a dynamic cast and
// do nothing when element 0 is something else. All calls on the main thread.
#include "render/MailHeader.h"

#include <QObject>
#include <QString>
#include <memory>

namespace tw {

class MailBodyViewController;

class MailPrintHost {
public:
    virtual ~MailPrintHost() = default;
    // Keeps the reader whose web view the print dialog prints from alive.
    virtual void setMailBodyViewController(std::shared_ptr<MailBodyViewController> reader) = 0;
    virtual void printActionMail(MailHeaderPtr header, const QString &htmlText, const QString &plainText, QObject *webView) = 0;
    virtual void printActionMailAttachment(const QString &name, QObject *webView) = 0;
};

} // namespace tw
