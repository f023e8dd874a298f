#pragma once
// The WebDAV client's logging category, "tw.webdav".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWebDAV)
