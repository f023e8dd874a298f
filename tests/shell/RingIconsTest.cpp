// The pictures that say what each entry of the home ring is: the desktop
// theme's by standard name where it has them large enough, else our own
// drawing of the entry.
#include "ShellTestSupport.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "support/ClickDriver.h"

#include <QDir>

#include <algorithm>
#include <QFile>
#include <QIcon>
#include <QMap>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::Spot;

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
    {"Contacts", "contacts"},
    {"Album", "album"},
    {"Web", "web"},
    {"Mail", "mail"},
    {"Server", "server"},
    {"Documents_iTunes", "documents"},
    {"Clipboard", "clipboard"},
    {"Note", "note"},
    {"Calendar", "calendar"},
    {"Card", "card"},
    {"Add Printer", "addprinter"},
    {"Setup", "setup"},
};

// Without an icon theme each entry shows our drawing of it, no two alike.
TEST_P(RingIcons, WithoutAThemeEachEntryShowsItsOwnDrawing)
{
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("none"));
    const QMap<QString, QImage> pictures = ringPictures();
    ASSERT_EQ(pictures.size(), kDrawings.size()); // no camera in the test
    for (auto it = kDrawings.cbegin(); it != kDrawings.cend(); ++it) {
        const QImage shown = pictures.value(it.key());
        ASSERT_FALSE(shown.isNull()) << it.key().toStdString();
        EXPECT_EQ(shown, rendered(QStringLiteral(":/icons/ring/%1.svg").arg(it.value()), shown.width()))
            << it.key().toStdString();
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

// The pad's picture in the middle of the ring stands for the front entry:
// it is named after it, and stands in a balloon that points down at it.
// The phone names the front entry in its box instead.
TEST_P(RingIcons, TheMiddleOfTheRingSaysWhatTheFrontEntryIs)
{
    test::HomeScreens home(GetParam(), QStringLiteral("ring-%1.plist").arg(++counter));
    test::ClickDriver person(&home.ui->clock.clock());
    const QString front = localizedString(QStringLiteral("Web")); // in front on a first start without a camera
    View *frontIcon = home.root->iconViews()[indexOfEntry(home.root->entries(), QStringLiteral("Web"))];
    const QList<Spot> named = person.findAll(front);
    if (GetParam() != UIUserInterfaceIdiom::Pad) {
        EXPECT_GE(named.size(), 2); // the name under the icon and in the box
        return;
    }
    const auto pictures = home.root->view()->findChildren<ImageView *>();
    const auto preview =
        std::find_if(pictures.begin(), pictures.end(), [&](ImageView *v) { return v->accessibleName() == front; });
    ASSERT_NE(preview, pictures.end()) << "no picture in the middle names the front entry";
    const CGRect shown = (*preview)->frame();
    const auto balloon = std::find_if(pictures.begin(), pictures.end(), [&](ImageView *v) {
        return v != *preview && toQRectF(v->frame()).contains(toQRectF(shown)) &&
            CGRectGetMaxY(v->frame()) > CGRectGetMaxY(shown) + 40 && v->frame().size.height < 2 * shown.size.height;
    });
    ASSERT_NE(balloon, pictures.end()) << "no balloon around the picture";
    // The balloon's tail ends above the front icon, over its middle.
    EXPECT_LE(CGRectGetMaxY((*balloon)->frame()), frontIcon->frame().origin.y + 2);
    EXPECT_NEAR(CGRectGetMidX((*balloon)->frame()), CGRectGetMidX(frontIcon->frame()), 2);
}

INSTANTIATE_TEST_SUITE_P(Idioms, RingIcons, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

} // namespace
