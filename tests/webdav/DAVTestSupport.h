#pragma once
// Helpers of the WebDAV tests: a stored account, a listing waited for.
#include "webdav/DAVAccessController.h"
#include "webdav/NetworkStrageSupportModel.h"

namespace tw::test {

// Stores a WebDAV account for url (its password in the keyring) and returns it.
NetworkStrageAccount storedAccount(const QString &url, const QString &user, const QString &password);
// Lists the folder at url and waits for the answer.
DAVListing listFolder(DAVAccessController &controller, const QString &url);

} // namespace tw::test
