#include "webdav/ui/WebDAVScreens.h"

#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "webdav/DAVAccessController.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/NetworkStrageSupportModel.h"
#include "webdav/ui/SelectNetworkStrageTableviewController.h"
#include "webdav/ui/WebDAVSettingTableViewController.h"
#include "webdav/ui/WebDAVTableViewController.h"

#include <QDir>
#include <QFile>

namespace tw {

namespace {

ViewControllerPtr inNavigation(ViewControllerPtr screen) { return std::make_shared<NavigationController>(std::move(screen)); }

// A listed folder: sub-folders and files with sizes, as a listing leaves them.
// It lies on loopback where nothing listens, so that a sub-folder opened from
// the keys or a click fails at once, not after a name lookup of its own time.
ViewControllerPtr galleryFolder()
{
    const QString base = QStringLiteral("https://127.0.0.1:9/dav/");
    auto root = DAVNodeInfo::davNodeInfoWith(nullptr, base, base, QStringLiteral("httpd/unix-directory"));
    root->setIsDirectory(true);
    const struct {
        const char *href, *type, *length;
        bool folder;
    } entries[] = {{"/dav/Invoices/", "httpd/unix-directory", nullptr, true},
                   {"/dav/Photos%202026/", "httpd/unix-directory", nullptr, true},
                   {"/dav/Annual%20report.pdf", "application/pdf", "2483115", false},
                   {"/dav/Budget.xls", "application/vnd.ms-excel", "48211", false},
                   {"/dav/notes.txt", "text/plain", "912", false}};
    for (const auto &e : entries) {
        auto child = DAVNodeInfo::davNodeInfoWith(root, root->fullPath(), QLatin1String(e.href), QLatin1String(e.type));
        child->setIsDirectory(e.folder);
        child->setContentLength(e.length ? QLatin1String(e.length) : QString());
        root->addChild(child);
    }
    root->sortSubNods();
    // Bound to its account, as every listed folder is: a row opened from the keys or a click has a client to ask.
    galleryAccounts();
    auto client = std::make_shared<DAVAccessController>();
    client->setNetworkStrageSupportModel(NetworkStrageSupportModel::networkStrageInformationList().value(0));
    auto list = std::make_shared<WebDAVTableViewController>();
    list->setParentNode(root);
    list->setDavAccessController(client);
    return inNavigation(list);
}

ViewControllerPtr accountForm(bool edit)
{
    galleryAccounts();
    auto form = std::make_shared<WebDAVSettingTableViewController>();
    form->setSettingMode(NetworkStrageSupportModel::WebDAV);
    if (edit) {
        for (const NetworkStrageAccount &account : NetworkStrageSupportModel::networkStrageInformationList())
            if (account->strageType() == NetworkStrageSupportModel::WebDAV && !account->userName().isEmpty())
                form->setNetworkSupportModel(account);
    }
    return inNavigation(form);
}

} // namespace

void galleryAccounts()
{
    UserDefaults::standard().removeObjectForKey(NetworkStrageSupportModel::kServerInfoKey);
    NetworkStrageSupportModel::setWebDAVData("Office NAS", "ann", {}, "https://nas.example/dav/");
    NetworkStrageSupportModel::setWebDAVData("Photo archive", {}, {}, "https://photos.example/");
    NetworkStrageSupportModel::setWebDAVData("Box", "ann@example.com", {}, NetworkStrageSupportModel::BoxNet);
}

void registerWebDAVScreens(ScreenGallery &gallery)
{
    gallery.add("storage-kinds", [] { return inNavigation(std::make_shared<SelectNetworkStrageTableviewController>()); });
    gallery.add("storage-account-new", [] { return accountForm(false); });
    gallery.add("storage-account-edit", [] { return accountForm(true); });
    gallery.add("storage-folder", galleryFolder);
}

} // namespace tw
