#pragma once
// The feed client's logging category, "tw.gdata".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGData)
