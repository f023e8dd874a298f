#pragma once
// The information page's two drawn views: the "Get latest info" button and
// the application icon with rounded corners (and a gloss unless the icon
// carries its own).
#include "platform/graphics/UIImage.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <functional>

namespace tw {

// A rounded white button that turns blue while pressed. A finger that
// leaves it while pressed cancels the press; coming back does not press it
// again. Lifting a pressed finger calls the action.
class QPButton : public View {
    Q_OBJECT
public:
    QPButton(CGRect frame, const QString &title);
    QString title() const { return m_title; }
    // target is not owned: the action is dropped once it is gone.
    void setAction(QObject *target, std::function<void()> action);
    bool isPressed() const { return m_state; }

protected:
    void drawRect(CGContext &ctx, CGRect rect) override;
    void touchesBegan(const TouchSet &touches) override;
    void touchesMoved(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;
    void touchesCancelled(const TouchSet &touches) override;

private:
    QString m_title;
    QPointer<QObject> m_target;
    std::function<void()> m_action;
    bool m_state = false;
    bool m_canceled = false;
};

class QPAppIconView : public View {
    Q_OBJECT
public:
    QPAppIconView(CGRect frame, const UIImage &icon);
    void setGloss(bool gloss);
    bool gloss() const { return m_gloss; }

protected:
    void drawRect(CGContext &ctx, CGRect rect) override;

private:
    UIImage m_icon;
    bool m_gloss = false;
};

} // namespace tw
