#pragma once
// The engine's logging category, "tw.engine".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)
