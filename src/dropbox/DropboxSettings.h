#pragma once
// The values of the Dropbox client that are configuration, read from the
// settings store (registered defaults answer when nothing is stored).
#include <QString>

namespace tw::DropboxSettings {

// Settings keys.
inline constexpr const char *kAppKeyKey = "DropboxAppKey";
inline constexpr const char *kAppSecretKey = "DropboxAppSecret";
inline constexpr const char *kAPIHostKey = "DropboxAPIHost";
inline constexpr const char *kContentHostKey = "DropboxContentHost";
inline constexpr const char *kWebHostKey = "DropboxWebHost";
inline constexpr const char *kErrorDomainKey = "DropboxErrorDomain";

QString appKey();
QString appSecret();
QString apiHost(); // host[:port] of metadata and file operations
QString contentHost(); // host[:port] of file contents, thumbnails and uploads
QString webHost(); // host[:port] of the link page
QString errorDomain(); // the service error domain

// Registers the defaults in the standard settings store (done by every getter).
void registerDefaults();

} // namespace tw::DropboxSettings

namespace tw {

// Fixed values of the service's REST interface.
inline constexpr const char *kDBProtocol = "https";
inline constexpr const char *kDBAPIVersion = "1";
inline constexpr const char *kDBSDKVersion = "1.1";
inline constexpr const char *kDBRootDropbox = "dropbox";

} // namespace tw
