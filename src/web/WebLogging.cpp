/*
 * The one definition of the category behind every lcWeb log line.
 */
#include "web/WebLogging.h"

Q_LOGGING_CATEGORY(lcWeb, "tw.web")
