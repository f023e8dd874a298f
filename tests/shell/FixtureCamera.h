/*
 * Stands in for a real camera by registering a factory whose cameras put two buttons on the
 * picker's view in start() and delete them in stop() or on destruction.
 */
#pragma once
// A camera for the tests: the picker's view shows "Take" and "Cancel"
// buttons; Take hands over the fixture shot. Both answer after the click,
// as the desktop camera does.
#include "platform/ui/Button.h"
#include "platform/ui/ImagePicker.h"

#include <QPointer>

namespace tw::test {

class FixtureCamera : public ImageSource {
public:
    explicit FixtureCamera(UIImage shot) : m_shot(std::move(shot)) {}
    ~FixtureCamera() override { stop(); }
    bool isAvailable() const override { return true; }
    void start(View *view, std::function<void(const UIImage &)> picked, std::function<void()> cancelled) override
    {
        // On a view 320 wide, Cancel spans 30 to 150 and Take 170 to 290, leaving 20 between them.
        m_take = button(view, QStringLiteral("Take"), view->width() / 2.0f + 10, [this, picked] { picked(m_shot); });
        m_cancel = button(view, QStringLiteral("Cancel"), view->width() / 2.0f - 130, cancelled);
    }
    void stop() override
    {
        // QPointer turns null once its button is gone, so a repeated stop() deletes nothing.
        delete m_take.data();
        delete m_cancel.data();
    }

private:
    static Button *button(View *view, const QString &title, float x, std::function<void()> answer)
    {
        auto *b = new Button(UIButtonType::RoundedRect, CGRectMake(x, view->height() - 60.0f, 120, 44));
        b->setTitle(title, UIControlStateNormal);
        // Queued on the button itself, the answer runs after the click handler has returned, and
        // deleting the button first drops it.
        b->addTarget([b, answer](Control *) { QMetaObject::invokeMethod(b, answer, Qt::QueuedConnection); },
                     UIControlEventTouchUpInside);
        view->addSubview(b);
        return b;
    }

    UIImage m_shot;
    QPointer<Button> m_take, m_cancel;
};

inline void installFixtureCamera(const UIImage &shot)
{
    // The lambda holds its own copy of the shot and builds a new camera on each call.
    ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera,
                                          [shot] { return std::make_unique<FixtureCamera>(shot); });
}

} // namespace tw::test
