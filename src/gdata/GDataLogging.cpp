/*
 * Defines the category that the feed and object code logs to.
 */
#include "gdata/GDataLogging.h"

Q_LOGGING_CATEGORY(lcGData, "tw.gdata")
