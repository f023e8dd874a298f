// Content brought in from the desktop, walked in both idioms in the
// application's own window frame: files dropped on the window as a file
// manager drops them (through the window system's entry, at the window's
// centre, whatever view shows there), and a vCard file handed to the running
// instance by a second start.
#include "WalkStorageSupport.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/LocalizedStrings.h"
#include "shell/ImageViewController.h"
#include "shell/RootViewController.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WalkContentIn : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        QDir(AppHome::documents()).removeRecursively();
        QDir().mkpath(AppHome::documents() + QStringLiteral("/Inbox"));
        QDir(AddressBook::defaultFolder()).removeRecursively();
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = source.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Drags data over the window's centre and lets go, as the window system
    // delivers a drop from a file manager; answers whether the window took
    // the drag and then the drop.
    static bool drop(WalkApp &app, const QMimeData &data)
    {
        QWindow *window = app.frame->windowHandle();
        const QPoint at(window->width() / 2, window->height() / 2);
        if (!QWindowSystemInterface::handleDrag(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier).isAccepted())
            return false;
        return QWindowSystemInterface::handleDrop(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier).isAccepted();
    }
    static bool dropFiles(WalkApp &app, const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        return drop(app, data);
    }

    QTemporaryDir source;
};

const char kCrew[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hale;Hal;;;\r\nFN:Hal Hale\r\nEND:VCARD\r\n"
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ives;Ira;;;\r\nFN:Ira Ives\r\nEND:VCARD\r\n";

QStringList lastNames()
{
    QStringList names;
    for (const ABPerson *p : AddressBook::open()->people())
        names << p->lastName;
    return names;
}

} // namespace

// With the Documents folder on screen (on pad beside the file viewer, which
// shows at the window's centre): a document dropped is copied in and
// listed, a name already there getting a number; a vCard dropped goes into
// the contact store, not into Documents; a drag with no local file (text, a
// web address) is not taken, not even by the file viewer's page under it.
TEST_P(WalkContentIn, DroppedFilesGoIntoDocumentsAndTheContacts)
{
    ASSERT_TRUE(QFile(AppHome::documents() + QStringLiteral("/Agenda.odt")).open(QIODevice::WriteOnly));
    const QString agenda = write(QStringLiteral("Agenda.odt"), "agenda");
    const QString crew = write(QStringLiteral("Crew.vcf"), kCrew);
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openDocumentsFolder(app);
    ASSERT_TRUE(person.untilSees(QStringLiteral("Agenda.odt")));

    ASSERT_TRUE(dropFiles(app, {agenda}));
    ASSERT_TRUE(person.until([] { return !AlertView::visibleAlerts().isEmpty(); }))
        << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(AlertView::visibleAlerts().last()->title(), text("Documents_iTunes"));
    EXPECT_EQ(AlertView::visibleAlerts().last()->message(), QStringLiteral("Agenda (2).odt"));
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Agenda (2).odt"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(contents(AppHome::documents() + QStringLiteral("/Agenda (2).odt")), "agenda");
    EXPECT_EQ(contents(AppHome::documents() + QStringLiteral("/Agenda.odt")), "");

    ASSERT_TRUE(dropFiles(app, {crew}));
    ASSERT_TRUE(person.untilSees(text("Contacts Imported"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(text("%1: %2 contacts added").arg(QStringLiteral("Crew.vcf")).arg(2)));
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    EXPECT_EQ(lastNames(), QStringList({"Hale", "Ives"}));
    EXPECT_FALSE(QFileInfo::exists(AppHome::documents() + QStringLiteral("/Crew.vcf")));

    QMimeData words;
    words.setText(QStringLiteral("just words"));
    words.setUrls({QUrl(QStringLiteral("https://example.org/a.pdf"))});
    EXPECT_FALSE(drop(app, words));
    EXPECT_EQ(QDir(AppHome::documents()).entryList(QDir::Files), QStringList({"Agenda (2).odt", "Agenda.odt"}));
}

// A picture dropped on the home menu goes where a picture handed to the
// program goes: into the photo picker.
TEST_P(WalkContentIn, APictureDroppedOnTheHomeMenuOpensInThePhotoPicker)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 60));
    const QString photo = source.filePath(QStringLiteral("dropped.png"));
    ASSERT_TRUE(picture.save(photo));
    WalkApp app(GetParam());
    ClickDriver &person = app.person;

    ASSERT_TRUE(dropFiles(app, {photo}));
    const auto photos = app.delegate->rootView()->pickedPhotos();
    ASSERT_TRUE(person.until([&] { return photos->keys.size() == 1; })) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(QDir(AppHome::documents()).entryList(QDir::Files).isEmpty());
}

// `tidewren Crew.vcf` while Tidewren runs: the second start hands the file
// to the running instance, which adds its people to the contact store.
TEST_P(WalkContentIn, ACardFileHandedToTheRunningInstanceJoinsTheContacts)
{
    const QString crew = write(QStringLiteral("Crew.vcf"), kCrew);
    WalkApp app(GetParam());
    ClickDriver &person = app.person;

    ASSERT_TRUE(startSecondInstance(app, tw::test::builtProgram(TIDEWREN_BINARY), crew));
    ASSERT_TRUE(person.untilSees(text("Contacts Imported"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(text("%1: %2 contacts added").arg(QStringLiteral("Crew.vcf")).arg(2)));
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    EXPECT_EQ(lastNames(), QStringList({"Hale", "Ives"}));
}

// `tidewren pipe.jpg` where the name is a FIFO that nothing writes into:
// the picker says why it shows nothing, and no thread is left waiting on the
// FIFO (the program's exit waits for every thread of its pool).
TEST_P(WalkContentIn, AFifoHandedToTheRunningInstanceSaysWhyAndHoldsNothing)
{
    const QString fifo = source.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    WalkApp app(GetParam());
    ClickDriver &person = app.person;

    ASSERT_TRUE(startSecondInstance(app, tw::test::builtProgram(TIDEWREN_BINARY), fifo));
    EXPECT_TRUE(person.untilSees(text("The picture cannot be read."))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(fifo + QStringLiteral(" is not a regular file"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.tap(QStringLiteral("OK")));
    EXPECT_TRUE(person.until([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    // A read still waiting on the FIFO would hold the test's exit: a writer lets it go.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
}

INSTANTIATE_TEST_SUITE_P(, WalkContentIn, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
