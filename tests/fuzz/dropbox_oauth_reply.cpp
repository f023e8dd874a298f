// A provider's replies to the OAuth 1 token requests: the reply text (the
// first byte picks the HTTP status, 200 or 401, and what the store holds:
// no token, a request token or an access token) read as the loader reads
// it. Whatever the text, the parameters come from it, a token moves only
// when the reply names one, and a store never holds both tokens.
#include "FuzzSupport.h"
#include "dropbox/MPOAuthAPI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int status = data[0] & 1 ? 401 : 200;
    const int held = (data[0] >> 1) % 3; // 0 nothing, 1 a request token, 2 an access token
    const QString text = QString::fromUtf8(tw::fuzz::bytes(data + 1, size - 1));
    tw::MPOAuthCredentialConcreteStore store({{tw::kMPOAuthCredentialConsumerKey, QStringLiteral("key")},
                                              {tw::kMPOAuthCredentialConsumerSecret, QStringLiteral("secret")}});
    if (held == 1) {
        store.setRequestToken(QStringLiteral("request"));
        store.setRequestTokenSecret(QStringLiteral("request secret"));
    } else if (held == 2) {
        store.setAccessToken(QStringLiteral("access"));
        store.setAccessTokenSecret(QStringLiteral("access secret"));
    }
    const tw::StringPairs parameters = tw::MPOAuthAPIRequestLoader::readOAuthReply(text, status, store);
    tw::fuzz::check(parameters.empty() || text.startsWith(QLatin1String("oauth")));
    for (const auto &[name, value] : parameters)
        tw::fuzz::check(text.contains(name));
    tw::fuzz::check(store.requestToken().isEmpty() || store.accessToken().isEmpty());
    const QString token = tw::valueForKey(parameters, QStringLiteral("oauth_token"));
    if (store.accessToken() != (held == 2 ? QStringLiteral("access") : QString()))
        tw::fuzz::check(store.accessToken() == token);
    return 0;
}
