// The local documents lists in both idioms, driven as a person drives them:
// the Documents folder as it stands on disk, a file that arrives while the
// application is away, deleting folders, links and entries that refuse to
// go, and files handed to the viewer.
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "stores/WebFileManager.h"
#include "support/ClickDriver.h"
#include "support/ImageFixtures.h"
#include "support/StorageScreenFixture.h"
#include "support/TestSupport.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/DocumentsMainTableViewController.h"
#include "web/ui/DocumentsTableViewController.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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

void switchApplicationState(Qt::ApplicationState state) { QWindowSystemInterface::handleApplicationStateChanged(state); }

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
            TidewrenWebDAVBookmarkDoneNotification, [this](const Notification &n) { handed << n.object.toStringList(); });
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
        EXPECT_TRUE(person.untilSees(name)) << name;
    ASSERT_TRUE(person.tap(QStringLiteral("Inbox")));
    EXPECT_TRUE(person.untilSees(QStringLiteral("handed over.txt")));
    EXPECT_EQ(nav->topViewController()->title(), QStringLiteral("Inbox"));
}

// Each row shows the bundle's icon of its kind: by extension for files
// (case aside), the folder for folders, the neutral page for the rest.
TEST_P(DocumentsLists, EachRowShowsTheIconOfItsKind)
{
    const struct {
        const char *name;
        const char *icon;
    } cases[] = {
        {"Report.pdf", "web_pdf.png"},   {"Archive.ZIP", "web_zip.png"}, {"notes.txt", "web_txt.png"},
        {"photo.jpeg", "web_image.png"}, {"sheet.xlsx", "web_xls.png"},  {"page.htm", "web_page.png"},
        {"README", "web_none.png"},      {"data.bin", "web_none.png"},
    };
    for (const auto &c : cases)
        writeFile(documents + u'/' + QString::fromLatin1(c.name));
    QDir().mkpath(documents + "/Folder.pdf");
    DocumentsTableViewController &list = openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("README")));
    const auto iconOf = [&](const QString &name) {
        const int row = rowNamed(list, name);
        TableViewCell *cell = row < 0 ? nullptr : list.tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0));
        return cell ? cell->imageView()->image().CGImage() : QImage();
    };
    const auto bundle = [](const char *icon) { return test::bundlePictureAsDrawn(QLatin1String(icon)); };
    for (const auto &c : cases)
        EXPECT_EQ(iconOf(QString::fromLatin1(c.name)), bundle(c.icon)) << c.name;
    EXPECT_EQ(iconOf(QStringLiteral("Folder.pdf")), bundle("folder_24.png"));
    EXPECT_NE(bundle("web_pdf.png"), bundle("web_none.png"));
}

// The rows of the list read in one size: a name too long for its row
// shrinks, and the short names beside it take the same size rather than
// stand out larger.
TEST_P(DocumentsLists, TheRowsReadInOneSize)
{
    const QStringList names = {
        "Map.pdf",
        "Harbour dues and tide tables for 2027.pdf",
        "Minutes of the harbour board's meeting on the new moorings, the dues and the tide tables.pdf",
    };
    for (const QString &name : names)
        writeFile(documents + u'/' + name);
    DocumentsTableViewController &list = openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("Map.pdf")));
    QList<float> sizes;
    for (const QString &name : names) {
        const int row = rowNamed(list, name);
        ASSERT_GE(row, 0) << name.toStdString();
        sizes
            << list.tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0))->textLabel()->fittedFont().pointSize();
    }
    const float rowFont =
        list.tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0))->textLabel()->font().pointSize();
    EXPECT_LT(sizes.last(), rowFont) << "the longest name does not shrink";
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(sizes[i], sizes.last()) << names[i].toStdString();
}

// A file copied in while the application is in the background shows when it
// is active again, without leaving the list.
TEST_P(DocumentsLists, AFileAddedWhileInactiveAppearsOnReturn)
{
    writeFile(documents + "/First.pdf");
    openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("First.pdf")));

    switchApplicationState(Qt::ApplicationInactive);
    ASSERT_TRUE(person.until([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    writeFile(documents + "/Copied while away.pdf");
    person.settle();
    EXPECT_FALSE(person.sees(QStringLiteral("Copied while away.pdf")));
    switchApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(person.untilSees(QStringLiteral("Copied while away.pdf")));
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
    ASSERT_TRUE(person.untilSees(QStringLiteral("locked.pdf")));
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

// A chosen file goes to the viewer by its path, titled by its name (never
// its path, which the title would show and print): on pad the home menu's
// viewer by notification, on phone a viewer pushed with both.
TEST_P(DocumentsLists, AChosenFileOpensInTheViewer)
{
    writeFile(documents + "/Menu card.pdf");
    openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("Menu card.pdf")));
    ASSERT_TRUE(person.tap(QStringLiteral("Menu card.pdf")));
    person.settle();
    const QString path = documents + "/Menu card.pdf";
    if (Device::isPad()) {
        ASSERT_EQ(handed.size(), 1);
        EXPECT_EQ(handed.front(), QStringList({path, QStringLiteral("Menu card.pdf")}));
        return;
    }
    EXPECT_TRUE(handed.isEmpty());
    auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    // The path handed over, or once the page has loaded, its file address.
    EXPECT_TRUE(viewer->urlString() == path || QUrl(viewer->urlString()) == QUrl::fromLocalFile(path))
        << viewer->urlString().toStdString();
    EXPECT_EQ(viewer->titleString(), QStringLiteral("Menu card.pdf"));
    EXPECT_EQ(viewer->dounloadController(), nullptr);
}

// The saved-file row opens the saved-file tree; a saved file chosen there
// goes to the viewer by its stored copy and its name.
TEST_P(DocumentsLists, ASavedFileOpensByItsStoredCopy)
{
    const QString saved = WebFileManager::saveFile("%PDF-1.4\n", "pdf");
    UserDefaults::standard().setObject(
        QVariantList{QVariantMap{{"Kind", 0}, {"Name", "History"}, {"Object", QVariantList{}}},
                     QVariantMap{{"Kind", 4},
                                 {"Name", "Ticket.pdf"},
                                 {"Object", QVariantMap{{"File Name", "Ticket.pdf"}, {"Saved Name", saved}}}}},
        "File Lists");
    WebBookMarkTree::fileLists().reload();

    showMainList();
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Web/WebDAV"))));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Ticket.pdf")));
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

// "Add Files…" opens the file dialog without blocking; the files chosen in
// it (typed as a person types them) are copied into the folder shown, a
// name already there getting a number rather than replacing the file, and
// the rows show them. The originals stay.
TEST_P(DocumentsLists, AddFilesCopiesTheChosenFilesIntoTheFolder)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("Minutes.docx"), "minutes");
    writeFile(elsewhere.filePath("Report.pdf"), "%PDF-1.4 new\n");
    writeFile(documents + "/Report.pdf", "%PDF-1.4 old\n");
    DocumentsTableViewController &list = openDocumentsFolder();
    ASSERT_TRUE(person.untilSees(QStringLiteral("Report.pdf")));

    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Add Files..."))));
    QFileDialog *dialog = person.answerFileDialog(elsewhere.path());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(person.until([&] { return QDir(dialog->directory()).absolutePath() == QDir(elsewhere.path()).absolutePath(); }));
    ASSERT_NE(person.answerFileDialog(QStringLiteral("\"Minutes.docx\" \"Report.pdf\"")), nullptr);

    ASSERT_TRUE(person.untilSees(QStringLiteral("Minutes.docx")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Report (2).pdf")));
    EXPECT_EQ(list.tableView()->numberOfRowsInSection(0), 3);
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(contents(documents + "/Report.pdf"), "%PDF-1.4 old\n");
    EXPECT_EQ(contents(documents + "/Report (2).pdf"), "%PDF-1.4 new\n");
    EXPECT_EQ(contents(documents + "/Minutes.docx"), "minutes");
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("Minutes.docx")));
}

INSTANTIATE_TEST_SUITE_P(Idioms, DocumentsLists, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

} // namespace
} // namespace tw
