#pragma once
// The renderer's logging category, "tw.render".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRender)
