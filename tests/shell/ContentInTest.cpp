// Bringing content in and the pictures that say what each entry is: the
// ring's icons (the desktop theme's by standard name where it has them large
// enough, else our own drawing of the entry), and files dropped on the window
// walked as a person does it: the Documents list opened from the ring, a
// document dropped where it shows (a real drop through the window system's
// entry), a vCard dropped into the contact store.
#include "ShellTestSupport.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "shell/FileDrop.h"
#include "support/ClickDriver.h"
#include "web/ui/DocumentsTableViewController.h"

#include <QDir>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

using namespace tw;
using tw::test::text;

namespace {

QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

// An SVG drawn at side x side, as an independent reading of the bundled file.
QImage rendered(const QString &svg, int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    p.end();
    return argb(img);
}

class RingIcons : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void TearDown() override
    {
        QIcon::setThemeName(QString());
        QIcon::setThemeSearchPaths(savedPaths);
    }
    // The pictures on the ring's buttons, by entry.
    QMap<QString, QImage> ringPictures()
    {
        test::HomeScreens home(GetParam(), QStringLiteral("ring-%1.plist").arg(++counter));
        QMap<QString, QImage> out;
        const QList<MenuEntry> &entries = home.root->entries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].name != kLaunchOptionEntry)
                out[entries[i].name] = argb(qobject_cast<Button *>(home.root->iconViews()[i]->subviews().first())
                                                ->backgroundImageForState(UIControlStateNormal)
                                                .CGImage());
        return out;
    }

    static inline int counter = 0;
    const QStringList savedPaths = QIcon::themeSearchPaths();
};

const QMap<QString, QString> kDrawings = {
    {"Contacts", "contacts"}, {"Album", "album"},       {"Web", "web"},       {"Mail", "mail"},
    {"Server", "server"},     {"Documents_iTunes", "documents"}, {"Clipboard", "clipboard"}, {"Note", "note"},
    {"Calendar", "calendar"}, {"Card", "card"},         {"Add Printer", "addprinter"}, {"Setup", "setup"},
};

// Without an icon theme each entry shows our drawing of it, no two alike.
TEST_P(RingIcons, WithoutAThemeEachEntryShowsItsOwnDrawing)
{
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("none"));
    const QMap<QString, QImage> pictures = ringPictures();
    ASSERT_EQ(pictures.size(), kDrawings.size());   // no camera in the test
    QSet<qint64> distinct;
    for (auto it = kDrawings.cbegin(); it != kDrawings.cend(); ++it) {
        const QImage shown = pictures.value(it.key());
        ASSERT_FALSE(shown.isNull()) << it.key().toStdString();
        EXPECT_EQ(shown, rendered(QStringLiteral(":/icons/ring/%1.svg").arg(it.value()), shown.width()))
            << it.key().toStdString();
        distinct.insert(shown.cacheKey());
        // At least twice the front icon's size, so a scaled window still draws it from enough pixels.
        EXPECT_GE(shown.width(), GetParam() == UIUserInterfaceIdiom::Pad ? 484 : 220);
    }
    QList<QImage> all = pictures.values();
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i], all[j]) << pictures.keys()[i].toStdString() << " " << pictures.keys()[j].toStdString();
}

// A theme's icon is taken by its standard name when the theme draws it at
// the ring's size (a scalable one); one the theme has only small stays ours.
TEST_P(RingIcons, AThemeIconLargeEnoughIsTaken)
{
    QTemporaryDir themes;
    const QString theme = themes.filePath(QStringLiteral("tw-fixture"));
    QDir().mkpath(theme + "/scalable/devices");
    QDir().mkpath(theme + "/16x16/apps");
    QFile index(theme + "/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=tw-fixture\nDirectories=scalable/devices,16x16/apps\n\n"
                "[scalable/devices]\nSize=64\nMinSize=8\nMaxSize=1024\nType=Scalable\n\n"
                "[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    QFile printer(theme + "/scalable/devices/printer.svg");
    ASSERT_TRUE(printer.open(QIODevice::WriteOnly));
    printer.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' "
                  "fill='#ff0000'/></svg>");
    printer.close();
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::green);
    ASSERT_TRUE(small.save(theme + "/16x16/apps/web-browser.png"));
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("tw-fixture"));

    const QMap<QString, QImage> pictures = ringPictures();
    const QImage addPrinter = pictures.value(QStringLiteral("Add Printer"));
    ASSERT_FALSE(addPrinter.isNull());
    EXPECT_EQ(addPrinter.pixel(addPrinter.width() / 2, addPrinter.height() / 2), qRgb(255, 0, 0));
    EXPECT_EQ(addPrinter.pixel(0, 0), qRgb(255, 0, 0));
    const QImage web = pictures.value(QStringLiteral("Web"));
    EXPECT_EQ(web, rendered(QStringLiteral(":/icons/ring/web.svg"), web.width()));
}

INSTANTIATE_TEST_SUITE_P(Idioms, RingIcons, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

// ---- files dropped on the window --------------------------------------------

class FileDrops : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        QDir(AppHome::documents()).removeRecursively();
        QDir().mkpath(AppHome::documents());
        QDir(AddressBook::defaultFolder()).removeRecursively();
        home = std::make_unique<test::HomeScreens>(GetParam(), QStringLiteral("drops-%1.plist").arg(++counter));
        acceptFileDrops(home->ui->window, home->root.get());
        person = std::make_unique<test::ClickDriver>(&home->ui->clock.clock());
    }
    void TearDown() override
    {
        person.reset();
        home.reset();
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(source.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Drags the files over the window's centre and lets go, as the window
    // system delivers a drop from a file manager; answers whether it was taken.
    bool drop(const QStringList &names)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &name : names)
            urls << QUrl::fromLocalFile(source.filePath(name));
        data.setUrls(urls);
        QWindow *window = home->ui->window->windowHandle();
        const QPoint at(window->width() / 2, window->height() / 2);
        const QPlatformDragQtResponse over =
            QWindowSystemInterface::handleDrag(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
        if (!over.isAccepted())
            return false;
        return QWindowSystemInterface::handleDrop(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier)
            .isAccepted();
    }
    void openDocumentsFolder()
    {
        const int i = indexOfEntry(home->root->entries(), QStringLiteral("Documents_iTunes"));
        ASSERT_GE(i, 0);
        ASSERT_TRUE(person->tap(qobject_cast<Button *>(home->root->iconViews()[i]->subviews().first())));
        ASSERT_TRUE(person->untilSees(text("iTunes/Inbox"), 10000)) << person->visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person->tap(text("iTunes/Inbox")));
        ASSERT_TRUE(person->untilSees(text("Add Files..."), 10000));
    }

    static inline int counter = 0;
    QTemporaryDir source;
    std::unique_ptr<test::HomeScreens> home;
    std::unique_ptr<test::ClickDriver> person;
};

// A document dropped while the Documents folder shows is copied in and
// listed; a vCard dropped goes into the contact store, not into Documents.
TEST_P(FileDrops, ADroppedDocumentJoinsDocumentsAndACardTheContacts)
{
    write(QStringLiteral("Agenda.odt"), "agenda");
    write(QStringLiteral("Crew.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hale;Hal;;;\r\nFN:Hal Hale\r\nEND:VCARD\r\n");
    openDocumentsFolder();

    ASSERT_TRUE(drop({QStringLiteral("Agenda.odt")}));
    ASSERT_TRUE(person->untilSees(QStringLiteral("Agenda.odt"), 10000));
    EXPECT_TRUE(QFileInfo::exists(AppHome::documents() + QStringLiteral("/Agenda.odt")));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));

    ASSERT_TRUE(drop({QStringLiteral("Crew.vcf")}));
    ASSERT_TRUE(person->untilSees(text("Contacts Imported"), 10000));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    EXPECT_FALSE(QFileInfo::exists(AppHome::documents() + QStringLiteral("/Crew.vcf")));
    const auto book = AddressBook::open();
    ASSERT_EQ(book->people().size(), 1u);
    EXPECT_EQ(book->people().front()->lastName, QStringLiteral("Hale"));
}

// A drag that carries no local file (text, a web address) is not taken.
TEST_P(FileDrops, ADragWithoutFilesIsNotTaken)
{
    QMimeData data;
    data.setText(QStringLiteral("just words"));
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.pdf"))});
    QWindow *window = home->ui->window->windowHandle();
    const QPoint at(window->width() / 2, window->height() / 2);
    EXPECT_FALSE(
        QWindowSystemInterface::handleDrag(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier).isAccepted());
    EXPECT_TRUE(QDir(AppHome::documents()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Idioms, FileDrops, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

} // namespace
