// XML property lists as the settings file and archives hold them: whatever
// the reader accepts, the writer writes (or refuses) and the reader reads again.
#include "FuzzSupport.h"
#include "platform/core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariant> root = tw::readPropertyList(tw::fuzz::bytes(data, size));
    if (!root)
        return 0;
    if (const std::optional<QByteArray> xml = tw::writePropertyList(*root))
        tw::fuzz::check(tw::readPropertyList(*xml).has_value());
    return 0;
}
