#pragma once
// The cloud sources' logging category, "tw.cloud".
#include <QLoggingCategory>

namespace tw {

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

} // namespace tw
