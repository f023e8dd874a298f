// The local documents lists in both idioms, driven as a person drives them:
// the Documents folder as it stands on disk, a file that arrives while the
// application is away, deleting folders, links and entries that refuse to
// go, and files handed to the viewer.
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "stores/WebFileManager.h"
#include "support/ClickDriver.h"
#include "support/StorageScreenFixture.h"
#include "support/TestSupport.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/DocumentsMainTableViewController.h"
#include "web/ui/DocumentsTableViewController.h"
#include "web/ui/WebDAVDounloadViewController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

namespace tw {
namespace {

} // namespace
} // namespace tw

// The window system's entry for the application's state, as a desktop sends
// it when the person switches to another program and back (Qt exports it
// for platform plug-ins; its header is not installed).
class QWindowSystemInterface {
public:
    class DefaultDelivery;
    template <typename Delivery = DefaultDelivery>
    static void handleApplicationStateChanged(Qt::ApplicationState newState, bool forcePropagate = false);
};

namespace tw {
namespace {

void switchApplicationState(Qt::ApplicationState state)
{
    QWindowSystemInterface::handleApplicationStateChanged(state);
}

const QString kDeleteControl = QStringLiteral("\u2296");

void writeFile(const QString &path, const QByteArray &bytes = "%PDF-1.4\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class DocumentsLists : public test::StorageScreenFixture {
protected:
    void SetUp() override
    {
        documents = QDir::cleanPath(AppHome::documents());
        QDir(documents).removeRecursively();
        QDir().mkpath(documents);
        handedOver = NotificationCenter::defaultCenter().addObserver(
            TidewrenWebDAVBookmarkDoneNotification,
            [this](const Notification &n) { handed << n.object.toStringList(); });
        StorageScreenFixture::SetUp();
    }
    void TearDown() override
    {
        for (const QString &path : std::as_const(immutable))
            test::run(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        StorageScreenFixture::TearDown();
    }

    void showMainList()
    {
        main = std::make_shared<DocumentsMainTableViewController>();
        show(main);
    }
    // The Documents folder, opened from the main list.
    DocumentsTableViewController &openDocumentsFolder()
    {
        showMainList();
        EXPECT_TRUE(person.tap(localizedString(QStringLiteral("iTunes/Inbox"))));
        person.settle();
        auto *folder = qobject_cast<DocumentsTableViewController *>(nav->topViewController());
        EXPECT_NE(folder, nullptr);
        return *folder;
    }
    int rowNamed(DocumentsTableViewController &list, const QString &name) const
    {
        TableView *table = list.tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            TableViewCell *cell = table->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0));
            if (cell && cell->textLabel()->text() == name)
                return row;
        }
        return -1;
    }
    // The row's delete control, then its confirmation (rows show top to bottom).
    ::testing::AssertionResult deleteRow(DocumentsTableViewController &list, const QString &name)
    {
        const int row = rowNamed(list, name);
        if (row < 0)
            return ::testing::AssertionFailure() << "no row " << name.toStdString();
        ::testing::AssertionResult tapped = person.tapNth(kDeleteControl, row);
        if (!tapped)
            return tapped;
        return person.tap(QStringLiteral("Delete"));
    }

    QString documents;
    QList<QStringList> handed;
    NotificationCenter::Token handedOver;
    QStringList immutable;
    std::shared_ptr<DocumentsMainTableViewController> main;
};

// Everything on disk is listed (hidden files, folders, the Inbox); the main
// list has its two rows and no more; folders open as levels.
TEST_P(DocumentsLists, TheFolderIsListedAsItStandsOnDisk)
{
    writeFile(documents + "/Report.pdf");
    writeFile(documents + "/.hidden");
    writeFile(documents + "/Inbox/handed over.txt", "text");
    QDir().mkpath(documents + "/Empty folder");

    showMainList();
    EXPECT_EQ(main->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(person.sees(localizedString(QStringLiteral("Web/WebDAV"))));
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("iTunes/Inbox"))));
    person.settle();
    for (const char *name : {"Report.pdf", ".hidden", "Inbox", "Empty folder"})
        EXPECT_TRUE(person.untilSees(name, 5000)) << name;
    ASSERT_TRUE(person.tap(QStringLiteral("Inbox")));
    EXPECT_TRUE(person.untilSees(QStringLiteral("handed over.txt"), 5000));
    EXPECT_EQ(nav->topViewController()->title(), QStringLiteral("Inbox"));
}

// A file copied in while the application is in the background shows when it
// is active again, without leaving the list.
TEST_P(DocumentsLists, AFileAddedWhileInactiveAppearsOnReturn)
{
    writeFile(documents + "/First.pdf");
    openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("First.pdf"), 5000));

    switchApplicationState(Qt::ApplicationInactive);
    ASSERT_TRUE(person.until([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 5000));
    writeFile(documents + "/Copied while away.pdf");
    person.settle();
    EXPECT_FALSE(person.sees(QStringLiteral("Copied while away.pdf")));
    switchApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(person.untilSees(QStringLiteral("Copied while away.pdf"), 5000));
}

// Deleting: a folder goes with its content, a link goes and what it points
// at stays, and an entry that cannot be removed keeps its row.
TEST_P(DocumentsLists, DeletingRemovesFoldersAndLinksAndKeepsWhatStays)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + "/target.pdf";
    writeFile(target);
    writeFile(outside.path() + "/kept/inside.txt", "x");
    ASSERT_TRUE(QFile::link(target, documents + "/link.pdf"));
    ASSERT_TRUE(QFile::link(outside.path() + "/kept", documents + "/folder link"));
    writeFile(documents + "/Old/deep/er.txt", "x");
    writeFile(documents + "/locked.pdf");
    ASSERT_EQ(test::run(QStringLiteral("chattr"), {QStringLiteral("+i"), documents + "/locked.pdf"}), 0)
        << "the file system must take the immutable flag";
    immutable << documents + "/locked.pdf";

    DocumentsTableViewController &list = openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("locked.pdf"), 5000));
    ASSERT_TRUE(person.tap(QStringLiteral("Edit")));
    person.settle();

    for (const char *name : {"link.pdf", "folder link", "Old"}) {
        ASSERT_TRUE(deleteRow(list, name)) << name;
        person.settle();
        EXPECT_FALSE(person.sees(name)) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(documents + "/link.pdf") || QFileInfo(documents + "/link.pdf").isSymLink());
    EXPECT_FALSE(QFileInfo(documents + "/folder link").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(documents + "/Old"));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/kept/inside.txt"));

    ASSERT_TRUE(deleteRow(list, "locked.pdf"));
    person.settle();
    EXPECT_TRUE(QFileInfo::exists(documents + "/locked.pdf"));
    EXPECT_GE(rowNamed(list, "locked.pdf"), 0);
    EXPECT_EQ(list.tableView()->numberOfRowsInSection(0), 1);
}

// A chosen file goes to the viewer: on pad the home menu's viewer by
// notification (path and title), on phone a viewer pushed with the path.
TEST_P(DocumentsLists, AChosenFileOpensInTheViewer)
{
    writeFile(documents + "/Menu card.pdf");
    openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("Menu card.pdf"), 5000));
    ASSERT_TRUE(person.tap(QStringLiteral("Menu card.pdf")));
    person.settle();
    const QString path = documents + "/Menu card.pdf";
    if (Device::isPad()) {
        ASSERT_EQ(handed.size(), 1);
        EXPECT_EQ(handed.front(), QStringList({path, path}));
        return;
    }
    EXPECT_TRUE(handed.isEmpty());
    auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    // The path handed over, or once the page has loaded, its file address.
    EXPECT_TRUE(viewer->urlString() == path || QUrl(viewer->urlString()) == QUrl::fromLocalFile(path))
        << viewer->urlString().toStdString();
    EXPECT_EQ(viewer->dounloadController(), nullptr);
}

// The saved-file row opens the saved-file tree; a saved file chosen there
// goes to the viewer by its stored copy and its name.
TEST_P(DocumentsLists, ASavedFileOpensByItsStoredCopy)
{
    const QString saved = WebFileManager::saveFile("%PDF-1.4\n", "pdf");
    UserDefaults::standard().setObject(
        QVariantList{QVariantMap{{"Kind", 0}, {"Name", "History"}, {"Object", QVariantList{}}},
                     QVariantMap{{"Kind", 4}, {"Name", "Ticket.pdf"},
                                 {"Object", QVariantMap{{"File Name", "Ticket.pdf"}, {"Saved Name", saved}}}}},
        "File Lists");
    WebBookMarkTree::fileLists().reload();

    showMainList();
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Web/WebDAV"))));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Ticket.pdf"), 5000));
    EXPECT_EQ(nav->topViewController()->title(), localizedString(QStringLiteral("File Lists")));
    ASSERT_TRUE(person.tap(QStringLiteral("Ticket.pdf")));
    person.settle();
    const QString path = WebFileManager::saveDir() + u'/' + saved;
    if (Device::isPad()) {
        ASSERT_EQ(handed.size(), 1);
        EXPECT_EQ(handed.front(), QStringList({path, QStringLiteral("Ticket.pdf")}));
        return;
    }
    auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    // The path handed over, or once the page has loaded, its file address.
    EXPECT_TRUE(viewer->urlString() == path || QUrl(viewer->urlString()) == QUrl::fromLocalFile(path))
        << viewer->urlString().toStdString();
    EXPECT_EQ(viewer->titleString(), QStringLiteral("Ticket.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Idioms, DocumentsLists,
                         ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

} // namespace
} // namespace tw
