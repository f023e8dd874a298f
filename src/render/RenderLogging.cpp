/*
 * Holds the single definition behind the category that the header declares.
 */
#include "render/RenderLogging.h"

Q_LOGGING_CATEGORY(lcRender, "tw.render")
