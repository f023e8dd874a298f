#pragma once
// The header block a mail's first page prints. The code that reads the mail
// fills it, so the renderer knows nothing of how mails are fetched or parsed.
#include <QDateTime>
#include <QStringList>

#include <memory>

namespace tw {

struct MailHeader {
    QStringList from; // addresses in header order
    QString subject;
    QDateTime date; // invalid when the mail has none
    QStringList to;
};
using MailHeaderPtr = std::shared_ptr<const MailHeader>;

} // namespace tw
