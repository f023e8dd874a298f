#include "cloud/CloudLogging.h"

namespace tw {

Q_LOGGING_CATEGORY(lcCloud, "tw.cloud")

} // namespace tw
