#pragma once
// The logging categories of the platform layer: "tw.platform" for its core
// (settings, values, JSON), "tw.net" for HTTP and service discovery, and
// "tw.ui" for the screens' classes. Every other
// module declares its own ("tw.engine", "tw.gdata", ...), once, beside its code.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
