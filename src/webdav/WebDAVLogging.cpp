/*
 * Defines the logging category tw.webdav, reached as lcWebDAV.
 */
#include "webdav/WebDAVLogging.h"

Q_LOGGING_CATEGORY(lcWebDAV, "tw.webdav")
