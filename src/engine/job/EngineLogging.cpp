#include "engine/job/EngineLogging.h"

// Defines the one category object that the header's declaration refers to.
Q_LOGGING_CATEGORY(lcEngine, "tw.engine")
