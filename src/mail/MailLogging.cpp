/*
 * Defines the logging category once, for every user of its header.
 */
#include "mail/MailLogging.h"

Q_LOGGING_CATEGORY(lcMail, "tw.mail")
