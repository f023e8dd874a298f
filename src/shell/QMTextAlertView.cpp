/*
 * Builds an alert with up to two text fields, shows it with a bounce and hands the answer to a
 * delegate. The constructor sizes the panel by the number of fields, makeControls() places it with
 * its labels and buttons, and the fields go in last. show() then runs a chain of bounce() steps,
 * each starting the next. Buttons and keys both end in doButton(). Turning acts on the whole alert
 * and bouncing on the panel alone, so their transforms stay apart.
 */
#include "shell/QMTextAlertView.h"

#include "platform/core/Device.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/ActivityBGView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace tw {

namespace {

constexpr float kSmall = 0.82f;
// Each scale multiplies the panel's current transform, so this must stay the inverse of kSmall, or
// the panel settles at a wrong size.
constexpr float kGrow = 1.2195122f; // 1 / 0.82

// Each field adds 38, the step the constructor leaves between fields. makeControls() adds 60 more
// for the margin, so two fields give a container 277 high.
float panelHeight(int fields) { return fields == 2 ? 217 : fields == 1 ? 179 : 141; }

CGAffineTransform scaled(CGAffineTransform t, float s) { return CGAffineTransformScale(t, s, s); }

} // namespace

QMTextAlertView::QMTextAlertView(const QString &title, const QString &message, QObject *delegate,
                                 const QString &cancelButtonTitle, const QString &otherButtonTitle, int textFieldCount)
    : View(Device::isPad() ? CGRectMake(-336, -100, 1440, 1440) : CGRectMake(-560, -100, 1440, 1440)), m_delegate(delegate)
{
    setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.4f));
    // The dimmed cover and its panel stand over the screen.
    setMeantToCover(this);
    const int fields = textFieldCount == 1 || textFieldCount == 2 ? textFieldCount : 0;
    m_alertRect = CGRectMake(0, 130, 320, panelHeight(fields));
    makeControls(title, message, cancelButtonTitle, otherButtonTitle);
    for (int i = 0; i < fields; ++i) {
        auto *field = new TextField(CGRectMake(37, 125 + 38 * i, 266, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        m_container->addSubview(field);
        (i == 0 ? m_textField : m_textField2) = field;
    }
    m_turns = NotificationCenter::defaultCenter().addObserver(UIApplicationDidChangeStatusBarOrientationNotification,
                                                              [this](const Notification &) { didRotate(); });
}

QMTextAlertView::~QMTextAlertView() = default;

CGRect QMTextAlertView::makeControls(const QString &title, const QString &message, const QString &cancel, const QString &other)
{
    const CGPoint offset = Device::isPad() ? CGPointMake(560, 100) : CGPointMake(560, 0);
    // With two fields on a phone, (0, 130, 320, 217) moves to x = 560, narrows to 280 and then
    // gains 30 on every side: (550, 100, 340, 277). drawRect() takes those 30 off again to find
    // the body.
    CGRect r = CGRectOffset(m_alertRect, offset.x, offset.y);
    r = CGRectInset(CGRectInset(r, 20, 0), -30, -30);
    m_alertRect = r;
    m_container = new QMTextAlertContainerView(r);
    m_container->setBackgroundColor(Qt::transparent);
    m_container->setCustomDrawing(true);
    addSubview(m_container);

    const float c = r.size.height;
    m_title = new Label(CGRectMake(37, 37, 266, 28));
    m_title->setText(title);
    m_title->setTextColor(Qt::white);
    m_title->setFont(UIFont::boldSystemFontOfSize(21));
    m_title->setTextAlignment(UITextAlignment::Center);
    m_message = new Label(CGRectMake(37, 65, 266, 53));
    m_message->setText(message);
    m_message->setTextColor(Qt::white);
    m_message->setFont(UIFont::systemFontOfSize(17));
    m_message->setTextAlignment(UITextAlignment::Center);
    m_message->setNumberOfLines(0);
    m_message->setLineBreakMode(UILineBreakMode::WordWrap);
    // The buttons hang from the container's bottom. With c = 277 they run from y = 203 to 240, 9
    // below the second field and 7 above the body's lower edge.
    m_cancel = new Button(UIButtonType::RoundedRect, CGRectMake(37, c - 74, 126, 37));
    m_cancel->setTitle(cancel, UIControlStateNormal);
    m_cancel->setTag(0);
    m_other = new Button(UIButtonType::RoundedRect, CGRectMake(177, c - 74, 126, 37));
    m_other->setTitle(other, UIControlStateNormal);
    m_other->setTag(1);
    for (View *v : {static_cast<View *>(m_title), static_cast<View *>(m_message), static_cast<View *>(m_cancel),
                    static_cast<View *>(m_other)})
        m_container->addSubview(v);
    for (Button *b : {m_cancel, m_other})
        b->addTarget([this, b](Control *) { doButton(b); }, UIControlEventTouchUpInside);
    return m_message->frame();
}

void QMTextAlertView::didRotate()
{
    // Starting from identity makes each turn replace the last one instead of adding to it.
    CGAffineTransform t = CGAffineTransformIdentity;
    switch (Application::sharedApplication().statusBarOrientation()) {
    case UIInterfaceOrientation::Portrait:
        break;
    case UIInterfaceOrientation::PortraitUpsideDown:
        t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(0, 208), float(M_PI));
        break;
    case UIInterfaceOrientation::LandscapeRight:
        t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(106, 208), float(3 * M_PI / 2));
        break;
    default:
        t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(-106, 208), float(M_PI / 2));
        break;
    }
    setTransform(t);
}

void QMTextAlertView::show()
{
    didRotate();
    if (Window *window = Window::keyWindow())
        window->addSubview(this);
    setFocus(Qt::OtherFocusReason);
    setAlpha(0);
    // The panel has its own alpha so that it stays hidden while the cover fades in, until it has
    // been shrunk.
    m_container->setAlpha(0);
    // The alert can be answered and deleted while an animation runs, so the callbacks hold it
    // weakly.
    QPointer<QMTextAlertView> self(this);
    View::animateWithDuration(
        0.4, [this] { setAlpha(1); },
        [self](bool) {
            if (!self)
                return;
            // The panel appears at 82 %, swells, sinks and settles.
            self->m_container->setTransform(scaled(self->m_container->transform(), kSmall));
            // A step of no time and scale 1 changes nothing; its callback reveals the panel and
            // starts the visible steps. The nested callbacks use self unchecked because bounce()
            // tests it before calling next.
            self->bounce(0, 1, [self] {
                self->m_container->setAlpha(1);
                self->bounce(0.08, kGrow, [self] {
                    self->bounce(0.08, kSmall, [self] {
                        self->bounce(0.08, kGrow, [self] {
                            if (self->m_textField)
                                self->m_textField->becomeFirstResponder();
                        });
                    });
                });
            });
        });
}

// One step of the bounce: the scale, then next once the step's time is up.
void QMTextAlertView::bounce(double seconds, float scale, std::function<void()> next)
{
    QPointer<QMTextAlertView> self(this);
    View::animateWithDuration(
        seconds, 0, UIViewAnimationOptionCurveEaseOut,
        [this, scale] {
            if (scale != 1)
                m_container->setTransform(scaled(m_container->transform(), scale));
        },
        [self, next = std::move(next)](bool) {
            if (self)
                next();
        });
}

void QMTextAlertView::doButton(Button *button)
{
    // A second answer can come from another key or click, or from inside the delegate's call, so
    // the flag is set before the delegate runs.
    if (m_answered)
        return;
    m_answered = true;
    if (auto *delegate = dynamic_cast<QMTextAlertViewDelegate *>(m_delegate.data()))
        delegate->qMTextAlertView(this, button->tag());
    removeFromSuperview();
    // The call may come from a button inside this alert, so deletion waits for the event loop.
    deleteLater();
}

// Typing that comes before the first field has the keyboard (while the
// alert fades in, or keys a busy screen queued) goes into that field, so
// that Return answers with what was typed.
void QMTextAlertView::keyPressEvent(QKeyEvent *event)
{
    // Return and Escape carry text too, so they are tested before the typing branch, which would
    // pass them to the field.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        doButton(m_other);
    } else if (event->key() == Qt::Key_Escape) {
        doButton(m_cancel);
    } else if (m_textField && !event->text().isEmpty() && m_textField->becomeFirstResponder()) {
        QCoreApplication::sendEvent(m_textField->lineEdit(), event);
    } else {
        View::keyPressEvent(event);
    }
}

void QMTextAlertContainerView::drawRect(CGContext &ctx, CGRect rect)
{
    const CGRect p = CGRectInset(rect, 30, 30);
    const float x = p.origin.x, y = p.origin.y, w = p.size.width;
    const float pi = float(M_PI);

    ctx.saveGState();
    ctx.beginPath();
    addRoundedRect(ctx, p, 10);
    ctx.setFillColor(41 / 255.f, 59 / 255.f, 104 / 255.f, 0.8f);
    ctx.fillPath();
    ctx.restoreGState();

    // The gloss: white bands fading down, under a curve across the top.
    ctx.saveGState();
    ctx.beginPath();
    ctx.moveTo(x, y + 10);
    ctx.addArc(x + 10, y + 10, 10, pi, 3 * pi / 2, false);
    ctx.addArc(x + w - 10, y + 10, 10, -pi / 2, 0, false);
    ctx.lineTo(x + w, y + 20);
    // The lower edge sags from y + 20 at the sides to y + 31.25 in the middle, just past the last
    // band, which ends at y + 31.
    ctx.addCurveTo(x + 2 * w / 3, y + 35, x + w / 3, y + 35, x, y + 20);
    ctx.closePath();
    ctx.clip();
    for (int i = 0; i <= 30; ++i) {
        ctx.setFillColor(1, 1, 1, 0.5f - 0.015f * i);
        ctx.fillRect(CGRectMake(x, y + i, w, 1));
    }
    // Ends the clip, which would otherwise cut the border down to the gloss area.
    ctx.restoreGState();

    ctx.saveGState();
    ctx.beginPath();
    // A stroke 2 wide reaches 1 to each side of its path, so this inset puts the border's outer
    // edge on the body's edge.
    addRoundedRect(ctx, CGRectInset(p, 1, 1), 10);
    ctx.setLineWidth(2);
    ctx.setStrokeColor(0.9f, 0.9f, 1.0f, 1);
    ctx.strokePath();
    ctx.restoreGState();
}

} // namespace tw
