/*
 * Defines the logging categories that the platform layer's code writes to.
 */
#include "platform/core/Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "tw.platform")
Q_LOGGING_CATEGORY(lcNet, "tw.net")
Q_LOGGING_CATEGORY(lcUi, "tw.ui")
