// OAuth 2 replies merged into an authentication: form-encoded ones (page
// titles, redirect queries, the keychain's persistence string) and JSON token
// replies (an input starting with "{"). The persistence string written from
// what was merged reads back to the same string.
#include "FuzzSupport.h"
#include "gdata/GTMOAuth2Authentication.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tw::fuzz::bytes(data, size);
    const auto auth = tw::GTMOAuth2Authentication::create();
    if (size && data[0] == '{')
        auth->setKeysForResponseJSONData(input);
    else
        auth->setKeysForResponseString(QString::fromUtf8(input));
    const QString persisted = auth->persistenceResponseString();
    const auto restored = tw::GTMOAuth2Authentication::create();
    restored->setKeysForPersistenceResponseString(persisted);
    tw::fuzz::check(restored->persistenceResponseString() == persisted);
    tw::fuzz::check(restored->canAuthorize() == auth->canAuthorize());
    (void)auth->shouldRefreshAccessToken();
    (void)auth->description();
    return 0;
}
