// The real tidewren on an X server without OpenGL (as CI has), at 1366 x
// 768, by keyboard alone: Add Printer from the home menu, a printer typed in
// and checked over SNMP (snmpd on the standard port of a loopback address of
// its own, where the program asks), its language list opened twice, and the
// printer added. Where the focus is, the test reads from the focus ring on
// the screenshots; what was added, from the program's settings file.
#include "XvfbApp.h"

#include "platform/core/UserDefaults.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterStore.h"

#include <iostream>

using namespace tw;
using namespace tw::test;

namespace {

// The colour of the focus ring (platform/ui/KeyFocus.cpp).
const QColor kRing(255, 166, 0);

// The box the focus ring's pixels take on a shot; empty when no ring shows.
QRect focusRing(const QImage &shot)
{
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (std::abs(qRed(row[x]) - kRing.red()) <= 8 && std::abs(qGreen(row[x]) - kRing.green()) <= 8 &&
                std::abs(qBlue(row[x]) - kRing.blue()) <= 8)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Whether the ring's box outlines a view of that frame (window pixels).
bool rings(const QRect &ring, const QRect &view)
{
    constexpr int kSlack = 6;
    return !ring.isEmpty() && std::abs(ring.left() - view.left()) <= kSlack && std::abs(ring.top() - view.top()) <= kSlack &&
        std::abs(ring.right() - view.right()) <= kSlack && std::abs(ring.bottom() - view.bottom()) <= kSlack;
}

// The box of the pixels that differ between two shots of one size.
QRect changedArea(const QImage &a, const QImage &b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((p[x] & 0xffffff) != (q[x] & 0xffffff))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The walk's keys and what the window shows after each.
class Keyboard {
public:
    explicit Keyboard(XvfbApp &app) : m_app(app) {}

    // Presses keys and answers the window once it has come to rest.
    QImage press(const QString &keys)
    {
        m_app.key(keys);
        ++m_presses;
        return m_app.stillScreenshot();
    }
    // Tab until the ring outlines what found picks, at most twice around the window.
    ::testing::AssertionResult tabUntil(const std::function<bool(const QRect &ring)> &found, const char *what)
    {
        for (int tab = 0; tab < 80; ++tab) {
            if (found(focusRing(press(QStringLiteral("Tab")))))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "Tab never reached " << what;
    }
    int presses() const { return m_presses; }

private:
    XvfbApp &m_app;
    int m_presses = 0;
};

// The printer form's controls in window pixels, from the form's top left
// and the frames the form gives them (PrinterInfoViewController.cpp).
struct FormPlaces {
    QPoint origin;
    float scale;
    QRect at(float x, float y, float w, float h) const
    {
        return QRect(origin + QPoint(int(x * scale), int(y * scale)), QSize(int(w * scale), int(h * scale)));
    }
    QRect address() const { return at(116, 47, 188, 29); } // the text inside the field's border
    QRect model() const { return at(110, 84, 200, 34); }
    QRect language() const { return at(110, 122, 200, 31); }
    QRect action() const { return at(10, 274, 145, 37); }
    QPoint background() const { return at(5, 240, 1, 1).topLeft(); }
};

class XvfbAddPrinterWalk : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        UserDefaults::standard().reload();
        UserDefaults::standard().removeObjectForKey(kPrintersKey);
        UserDefaults::standard().synchronize();
    }
};

} // namespace

TEST_P(XvfbAddPrinterWalk, ChecksAPrinterOpensItsLanguagesTwiceAndAddsIt)
{
    Peer snmpd(QStringLiteral("snmpd.sh"), {QStringLiteral("color-laser"), QStringLiteral("standard")});
    ASSERT_TRUE(snmpd.started()) << "snmpd on port 161: " << snmpd.error().toStdString();
    const QString address = snmpd.value(QStringLiteral("ADDRESS"));
    XvfbApp app(GetParam());
    ASSERT_TRUE(app.start());
    Keyboard keys(app);
    const float scale = app.scale();

    // The home menu's Add Printer entry, opened with Return.
    const CGRect icon = app.ringEntryFrame(QStringLiteral("Add Printer"));
    ASSERT_GT(icon.size.width, 0);
    const QRect iconArea(app.pixelOf(icon.origin), app.pixelOf(CGPointMake(CGRectGetMaxX(icon), CGRectGetMaxY(icon))));
    ASSERT_TRUE(keys.tabUntil([&](const QRect &ring) { return ring.intersects(iconArea); }, "the Add Printer entry"));
    QImage shot = keys.press(QStringLiteral("Return"));
    // The phone lists the saved printers first: the add row (the list's first
    // row, the window's width) opens the form. The pad shows the form beside the list.
    if (GetParam() == UIUserInterfaceIdiom::Phone) {
        ASSERT_TRUE(
            keys.tabUntil([&](const QRect &ring) { return ring.width() > app.windowGeometry().width() * 3 / 4; }, "the add row"));
        shot = keys.press(QStringLiteral("Return"));
    }

    // The form's Bonjour button, the one stop of its size before a printer
    // is checked, gives the place of the form's other controls.
    QRect bonjour;
    ASSERT_TRUE(keys.tabUntil(
        [&](const QRect &ring) {
            bonjour = ring;
            return std::abs(ring.width() - 200 * scale) < 8 && std::abs(ring.height() - 31 * scale) < 8;
        },
        "the Bonjour button"));
    const FormPlaces form{bonjour.topLeft() - QPoint(int(110 * scale), int(8 * scale)), scale};
    ASSERT_TRUE(keys.tabUntil([&](const QRect &ring) { return rings(ring, form.address()); }, "the address field"));

    // Typed and checked by Return: the model shows once the question is answered.
    app.type(address);
    const QImage typed = app.stillScreenshot();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.untilShows([&](const QImage &s) {
        return s.copy(form.model()) != typed.copy(form.model()) && s.pixel(form.background()) == typed.pixel(form.background());
    })) << "the printer's model never showed";
    shot = app.stillScreenshot();

    // The focus stayed where the person was: the next Tab is the language's.
    shot = keys.press(QStringLiteral("Tab"));
    EXPECT_TRUE(rings(focusRing(shot), form.language())) << "the focus was lost after Check";

    // The list where it shows (the popover, or the phone's whole window), each time.
    QImage lists[2];
    for (QImage &list : lists) {
        ASSERT_TRUE(keys.tabUntil([&](const QRect &ring) { return rings(ring, form.language()); }, "the language button"));
        const QImage before = app.stillScreenshot();
        app.key(QStringLiteral("space"));
        ASSERT_TRUE(app.untilShows([&](const QImage &s) { return differingShare(s, before) > 0.05; }))
            << "the language list never opened";
        const QImage shown = app.stillScreenshot();
        list = shown.copy(changedArea(before, shown));
        // Return takes the list's Done.
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.untilShows([&](const QImage &s) { return differingShare(s, shown) > 0.05; }))
            << "the language list stayed";
        app.stillScreenshot();
    }
    EXPECT_LT(differingShare(lists[0], lists[1]), 0.001) << "the second opening does not show the first's list";

    ASSERT_TRUE(keys.tabUntil([&](const QRect &ring) { return rings(ring, form.action()); }, "Add"));
    keys.press(QStringLiteral("Return"));
    // The program writes the settings file as it saves the printer.
    PrinterStore store;
    tw::test::pollUntil([&] {
        UserDefaults::standard().reload();
        return store.count() > 0;
    });
    ASSERT_EQ(store.count(), 1) << "no printer was saved";
    const QVariantMap saved = store.printerAt(0);
    EXPECT_EQ(saved.value(PrinterKey::PrinterIPAddress).toString(), address);
    EXPECT_EQ(saved.value(PrinterKey::PrinterName).toString(), "Laser 9");
    EXPECT_EQ(saved.value(PrinterKey::PrinterKindID).toInt(), 8);
    std::cout << "add-printer walk: " << keys.presses() << " keys" << std::endl;
    ASSERT_TRUE(app.process().terminate());
}

INSTANTIATE_TEST_SUITE_P(, XvfbAddPrinterWalk, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
