#pragma once
// Screens for the UI tests: controllers that log their life-cycle calls,
// and a window with a clock the test runs by hand.
#include "platform/core/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <memory>

#include <ostream>

inline void PrintTo(const QStringList &list, std::ostream *os) { *os << "[" << list.join(", ").toStdString() << "]"; }

namespace tw::test {

class RecordingController : public ViewController {
public:
    RecordingController(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }
    bool allowLandscape = false;

protected:
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double) override
    {
        note(QStringLiteral("willRotate %1").arg(int(o)));
    }
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double) override
    {
        note(QStringLiteral("willAnimateRotation %1").arg(int(o)));
    }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override
    {
        note(QStringLiteral("didRotate %1").arg(int(o)));
    }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) override
    {
        return allowLandscape || o == UIInterfaceOrientation::Portrait;
    }

private:
    void note(const QString &what) { m_log->append(m_name + "." + what); }
    QString m_name;
    QStringList *m_log;
};

// Clicks whatever widget is at the point of the window, as a user would.
inline void clickAt(QWidget *window, QPoint point)
{
    QWidget *target = window->childAt(point);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, point));
}

// Presses on the widget at from, moves to to in steps and lets go there
// (positions in the widget's coordinates), as a mouse drag does.
inline void drag(QWidget *widget, QPoint from, QPoint to)
{
    // Fixed screen positions, as a real mouse gives even when the widget moves under it.
    const QPointF start = widget->mapToGlobal(QPointF(from)), end = widget->mapToGlobal(QPointF(to));
    auto send = [widget](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, start + (end - start) * step / 4, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// A window on the given idiom, portrait, with a manual clock.
struct UiFixture {
    explicit UiFixture(UIUserInterfaceIdiom idiom)
    {
        Device::setIdiom(idiom);
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        window = std::make_unique<Window>();
        window->makeKeyWindow();
    }
    ~UiFixture()
    {
        window.reset();
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
        Device::setOrientation(UIInterfaceOrientation::Portrait);
    }
    std::shared_ptr<RecordingController> screen(const QString &name) { return std::make_shared<RecordingController>(name, &log); }
    // Runs the clock past any transition or animation.
    void settle() { clock->advance(1000); }

    ScopedManualClock clock;
    QStringList log;
    std::unique_ptr<Window> window;
};

} // namespace tw::test
