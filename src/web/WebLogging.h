#pragma once
// The browser's logging category, "tw.web".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWeb)
