/*
 * Runs a web server on loopback and drives the browser screen with simulated taps and keys, so a
 * test can compare what the screen shows with what the server logged. The server has to be started
 * first, since addresses and the log's place come from values it reports. Opening the browser then
 * builds the screens and the driver that typing and waiting go through.
 */
#include "web/BrowserScreenSupport.h"

#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

#include <QFile>
#include <QImage>
#include <QWebEngineView>

namespace tw::test {

::testing::AssertionResult BrowserScreen::startServer()
{
    peer = std::make_unique<Peer>(QStringLiteral("lighttpd.sh"), QStringList{docroot()});
    if (peer->started())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << peer->error().toStdString();
}

void BrowserScreen::closeScreens()
{
    // The driver holds on to a clock that belongs to the home screens, so it goes first.
    person.reset();
    home.reset();
}

void BrowserScreen::openBrowser(UIUserInterfaceIdiom idiom, const QString &settingsFile)
{
    m_idiom = idiom;
    home = std::make_unique<HomeScreens>(idiom, settingsFile);
    person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
    home->root->showWeb(false);
    person->settle();
    browser = qobject_cast<TWWebViewController *>(home->nav->topViewController());
    ASSERT_NE(browser, nullptr);
}

QString BrowserScreen::http(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(peer->value("HTTP_PORT"), path);
}

QStringList BrowserScreen::accessLog() const
{
    QFile log(peer->value("DIR") + "/access.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after the last newline, so the list's size counts
    // requests.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void BrowserScreen::typeAddress(const QString &address)
{
    if (m_idiom == UIUserInterfaceIdiom::Phone) {
        ASSERT_TRUE(person->tap(QStringLiteral("URL")));
    }
    ASSERT_TRUE(person->tap(browser->urlField()));
    // Selects the old text, so that typing replaces it.
    person->key(Qt::Key_A, Qt::ControlModifier);
    person->type(address);
    ASSERT_EQ(browser->urlField()->text(), address);
    person->key(Qt::Key_Return);
}

void BrowserScreen::browse(const QString &address, const QString &title)
{
    typeAddress(address);
    ASSERT_TRUE(loaded(title));
}

::testing::AssertionResult BrowserScreen::loaded(const QString &title)
{
    if (person->until([&] {
            // An idle browser with no page yet has an empty URL; without that check a null title
            // would pass at once.
            return !browser->isLoading() && (title.isNull() || browser->titleString() == title) &&
                !browser->webView()->url().isEmpty();
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows \"" << browser->titleString().toStdString() << "\" at "
                                         << browser->urlString().toStdString();
}

Spot BrowserScreen::pageSpot(double top, double bottom) const
{
    QWidget *view = browser->webView()->engineView();
    // On a view 800 high, 0.25 to 0.5 gives y 200 and height 200.
    return {view, QRect(0, int(view->height() * top), view->width(), int(view->height() * (bottom - top))), {}};
}

bool BrowserScreen::untilPainted(const Spot &spot, const QColor &colour)
{
    const QPoint at(spot.rect.left() + spot.rect.width() / 8, spot.rect.center().y());
    return person->until([&] { return spot.widget->grab().toImage().pixelColor(at) == colour; });
}

} // namespace tw::test
