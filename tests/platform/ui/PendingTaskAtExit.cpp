// A program that ends while scheduled tasks still hold a screen: the
// application must end cleanly, the screen dropped while widgets stand.
#include "platform/core/Clock.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <memory>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto screen = std::make_shared<QScrollArea>();
    screen->setWidget(new QLabel(QStringLiteral("held by a task")));
    screen->show();
    // One task pending, one cancelled just before the end.
    tw::Clock::current().schedule(60000, [screen] { screen->hide(); });
    const auto cancelled = tw::Clock::current().schedule(60000, [screen] { screen->hide(); });
    screen.reset();
    QApplication::processEvents();
    tw::Clock::current().cancel(cancelled);
    return 0;
}
