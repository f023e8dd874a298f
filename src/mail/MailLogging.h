#pragma once
// The IMAP client's logging category, "tw.mail".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMail)
