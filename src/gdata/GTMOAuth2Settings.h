#pragma once
// The values of the OAuth 2 client that are configuration, read from the
// settings store (registered placeholder defaults answer when nothing is
// stored). Hosts are "host" or "host:port".
#include <QString>
#include <QStringList>

namespace tw::GTMOAuth2Settings {

inline constexpr const char *kAccountsHostKey = "GTMOAuth2AccountsHost";
inline constexpr const char *kAPIHostKey = "GTMOAuth2APIHost";
inline constexpr const char *kProviderDomainKey = "GTMOAuth2ProviderDomain";
inline constexpr const char *kClientIDKey = "GTMOAuth2ClientID";
inline constexpr const char *kClientSecretKey = "GTMOAuth2ClientSecret";
// A list of hosts that may receive the bearer token; absent: the accounts,
// API and document hosts.
inline constexpr const char *kAuthorizedHostsKey = "GTMOAuth2AuthorizedHosts";

QString accountsHost(); // the authorization, token and revocation endpoints
QString apiHost(); // the user-information endpoint and scopes
QString providerDomain(); // a sign-in URL on a host ending with it fetches the e-mail
QString clientID();
QString clientSecret();
QStringList authorizedHosts(); // host names, without ports, lower case

void registerDefaults();

} // namespace tw::GTMOAuth2Settings
