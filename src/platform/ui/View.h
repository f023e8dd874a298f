#pragma once
// A rectangle on the canvas, as the phone platform's views are: a frame in
// points in its superview, alpha, hidden, tag, background colour, transform,
// autoresizing of its subviews, custom drawing with a y-down CGContext, and
// touches made from mouse events. One point is one pixel of the canvas; the
// window scales the whole canvas.
//
// Model and presentation: frame(), alpha() and transform() answer the value
// last set at once, also inside an animation; what is shown moves to it over
// the animation's duration (ViewAnimation.h).
#include "platform/graphics/Geometry.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

namespace tw {

class CGContext;
class ViewController;
class View;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class UIViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

enum class UIViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    UIViewAnimationOptionTransitionCurlUp = 3 << 20,
    UIViewAnimationOptionTransitionCurlDown = 4 << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger (the mouse): where and when, in the coordinates of any view.
class Touch {
public:
    Touch(View *view, QPointF windowPosition, double timestamp, UITouchPhase phase, int tapCount);
    CGPoint locationInView(const View *view) const;
    View *view() const { return m_view; }
    double timestamp() const { return m_timestamp; } // seconds on Clock::current()
    UITouchPhase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    void setPrevious(QPointF windowPosition) { m_previous = windowPosition; }

private:
    View *m_view;
    QPointF m_position; // in the coordinates of the view's top-level widget
    QPointF m_previous;
    double m_timestamp;
    UITouchPhase m_phase;
    int m_tapCount;
};
using TouchSet = QList<Touch>;

class View : public QWidget {
    Q_OBJECT
public:
    explicit View(CGRect frame = CGRectZero);
    ~View() override;

    CGRect frame() const { return m_frame; }
    void setFrame(CGRect frame);
    CGRect bounds() const { return CGRectMake(0, 0, m_frame.size.width, m_frame.size.height); }
    CGPoint center() const;
    void setCenter(CGPoint center);
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha);
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(CGAffineTransform transform);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }
    // Hidden views stay hidden when added to a superview.
    void setHidden(bool hidden);
    bool isHidden() const { return m_hidden; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool on);
    bool clipsToBounds() const { return true; } // widgets always clip their children

    // The hierarchy. addSubview puts the view in front of its siblings.
    virtual void addSubview(View *view);
    void insertSubview(View *view, int index);
    void removeFromSuperview();
    void bringSubviewToFront(View *view);
    View *superview() const;
    QList<View *> subviews() const;
    CGPoint convertPointToView(CGPoint point, const View *view) const;
    CGRect convertRectToView(CGRect rect, const View *view) const;

    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void setNeedsDisplay() { update(); }
    virtual CGSize sizeThatFits(CGSize size) const { return size; }

    // Drawing in the view's own coordinates, y down; called only for views
    // that set custom drawing on.
    virtual void drawRect(CGContext &ctx, CGRect rect);
    void setCustomDrawing(bool on)
    {
        m_customDrawing = on;
        update();
    }

    // Touches: the default passes them on to the view's controller, then to
    // the superview, as the platform's responder chain does.
    virtual void touchesBegan(const TouchSet &touches);
    virtual void touchesMoved(const TouchSet &touches);
    virtual void touchesEnded(const TouchSet &touches);
    virtual void touchesCancelled(const TouchSet &touches);

    // The controller whose root view this is.
    ViewController *viewController() const { return m_viewController; }
    void setViewController(ViewController *controller) { m_viewController = controller; }

    // Animations (ViewAnimation.cpp). Inside a block, frame and alpha changes
    // are shown over the duration; did-stop callbacks and completions come
    // from Clock::current() in the order the animations end, finished false
    // for an animation whose every change another animation took over.
    using DidStop = std::function<void(const QString &animationID, bool finished, void *context)>;
    static void beginAnimations(const QString &animationID = {}, void *context = nullptr);
    static void setAnimationDuration(double seconds);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationDidStop(DidStop didStop);
    static void commitAnimations();
    static void animateWithDuration(double seconds, std::function<void()> animations,
                                    std::function<void(bool finished)> completion = {});
    static void animateWithDuration(double seconds, double delay, unsigned options, std::function<void()> animations,
                                    std::function<void(bool finished)> completion);
    // The changes are made at once; the transition (flip, cross-dissolve)
    // is not drawn, its completion comes after the duration.
    static void transitionWithView(View *view, double seconds, unsigned options, std::function<void()> animations,
                                   std::function<void(bool finished)> completion);
    static void setAnimationsEnabled(bool enabled);
    // Whether some view is still moving to its new frame or alpha.
    static bool isAnyViewAnimating();
    // Ends the view's animations where they are going (finished false).
    void removeAllAnimations();

    // The presentation (what animations move) and the model.
    void setPresentationFrame(CGRect frame);
    void setPresentationAlpha(float alpha);
    CGRect presentationFrame() const { return m_presentationFrame; }
    float presentationAlpha() const { return m_presentationAlpha; }

protected:
    // Below this opacity a view takes no touches: they fall through to
    // what is below, as the platform's hit-testing does.
    static constexpr float kLeastTouchableAlpha = 0.01f;
    // Shows the view at that opacity (an opacity effect below 1).
    virtual void presentAlpha(float alpha);
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The next responder's part of the default touch handling.
    enum class TouchStep { Began, Moved, Ended, Cancelled };
    void passTouchesOn(TouchStep step, const TouchSet &touches);
    // A key that presses the view (Space or Return on a focused control):
    // the touches a click at point (the view's coordinates) gives it.
    void tapFromKeyboard(CGPoint point);

private:
    // Record the change in the open animation block; false when none is open.
    bool animateFrame(CGRect from, CGRect to);
    bool animateAlpha(float from, float to);
    void autoresizeSubviews(CGSize oldSize, CGSize newSize);
    void applyInteraction();
    TouchSet touchesFor(QMouseEvent *event, UITouchPhase phase);
    bool deliverTouches(TouchStep step, const TouchSet &touches);

    CGRect m_frame = CGRectZero;
    CGRect m_presentationFrame = CGRectZero;
    float m_alpha = 1;
    float m_presentationAlpha = 1;
    CGAffineTransform m_transform = CGAffineTransformIdentity;
    int m_tag = 0;
    QColor m_backgroundColor = Qt::transparent;
    unsigned m_autoresizingMask = UIViewAutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_userInteractionEnabled = true;
    bool m_customDrawing = false;
    bool m_hidden = false;
    bool m_touchPassed = false;
    bool m_tracking = false;
    QPointF m_lastTouch;
    ViewController *m_viewController = nullptr;
};

// The font of a widget showing text of a UIFont: points are canvas pixels.
class UIFont;
QFont widgetFont(const UIFont &font);

} // namespace tw
