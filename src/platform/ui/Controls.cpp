/*
 * Turns touches and keys into control events and paints the switch, slider, segmented, progress
 * and activity views. Control does the shared part: touches set the highlight, a touch that ends
 * inside calls tapped() and then sends its event, and sendActionsForControlEvents() runs the
 * targets whose mask matches. Switch builds on tapped(), SegmentedControl replaces the touch
 * handling with its own, and Slider wraps a QSlider and translates its positions into values.
 * Setting a value from code repaints but sends no event; only the user's input does.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/KeyFocus.h"
#include "platform/ui/TextFit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <cmath>

namespace tw {

namespace {

const QColor kBlue(50, 121, 213);
const QColor kBorder(140, 140, 140);

// An empty touch set counts as outside, which also keeps first() from being called on it.
bool inside(const View *view, const TouchSet &touches)
{
    return !touches.isEmpty() && CGRectContainsPoint(view->bounds(), touches.first().locationInView(view));
}

} // namespace

Control::Control(CGRect frame) : View(frame) { setFocusPolicy(Qt::TabFocus); }

void Control::keyPressEvent(QKeyEvent *event)
{
    if (!hasFocus() || !KeyFocus::pressesFocused(*event)) {
        View::keyPressEvent(event);
        return;
    }
    // A held key presses once. Its repeats are still accepted, so they don't travel on to the
    // parent.
    if (!event->isAutoRepeat()) {
        KeyFocus::logKey(*event, "presses", this);
        tapFromKeyboard(keyPressPoint());
    }
    event->accept();
}

CGPoint Control::keyPressPoint() const { return CGPointMake(bounds().size.width / 2, bounds().size.height / 2); }

void Control::addTarget(Action action, unsigned events) { m_targets.emplace_back(events, std::move(action)); }

void Control::sendActionsForControlEvents(unsigned events)
{
    // Works on a copy, because an action may call addTarget() and so move the vector's contents
    // during the loop. Matching targets run in the order they were added, and once each, even if
    // several bits of the mask match.
    const auto targets = m_targets;
    for (const auto &[mask, action] : targets) {
        if ((mask & events) && action)
            action(this);
    }
}

void Control::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    update();
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

// The parts are combined: a selected control under a finger reports Highlighted and Selected
// together. isEnabled() is also false while a parent widget is disabled, so such a control reports
// Disabled without having been disabled itself.
unsigned Control::state() const
{
    unsigned s = UIControlStateNormal;
    if (m_highlighted)
        s |= UIControlStateHighlighted;
    if (!isEnabled())
        s |= UIControlStateDisabled;
    if (m_selected)
        s |= UIControlStateSelected;
    return s;
}

void Control::touchesBegan(const TouchSet &)
{
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet &touches) { setHighlighted(inside(this, touches)); }

void Control::touchesEnded(const TouchSet &touches)
{
    setHighlighted(false);
    if (inside(this, touches)) {
        // tapped() comes before the event, so that a subclass has changed its value by the time
        // the TouchUpInside actions read it. A switch therefore sends ValueChanged first and
        // TouchUpInside second.
        tapped(touches.first().locationInView(this));
        sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else {
        sendActionsForControlEvents(UIControlEventTouchUpOutside);
    }
}

void Control::touchesCancelled(const TouchSet &) { setHighlighted(false); }

// Only the frame's origin is used; a switch is 94x27 whatever size is asked for.
Switch::Switch(CGRect frame) : Control(CGRectMake(frame.origin.x, frame.origin.y, 94, 27)) {}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    update();
}

void Switch::tapped(CGPoint)
{
    // The event is sent here and not in setOn(), so an action that calls setOn() does not set
    // itself off again.
    setOn(!m_on, true);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.setPen(kBorder);
    p.setBrush(m_on ? kBlue : QColor(238, 238, 238));
    p.drawRoundedRect(r, 5, 5);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    // At 94 wide r is 93, so the knob takes about 39 and the word the other 54. The knob is on the
    // right when on, and the word fills the side it leaves free.
    const qreal knob = r.width() * 0.42;
    QRectF knobRect = m_on ? QRectF(r.right() - knob, r.top(), knob, r.height()) : QRectF(r.left(), r.top(), knob, r.height());
    QRectF textRect = m_on ? QRectF(r.left(), r.top(), r.width() - knob, r.height())
                           : QRectF(r.left() + knob, r.top(), r.width() - knob, r.height());
    p.setPen(m_on ? Qt::white : QColor(128, 128, 128));
    p.drawText(textRect, Qt::AlignCenter, m_on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    p.setPen(kBorder);
    p.setBrush(isHighlighted() ? QColor(220, 220, 220) : QColor(250, 250, 250));
    p.drawRoundedRect(knobRect, 5, 5);
}

Slider::Slider(CGRect frame) : Control(frame), m_slider(new QSlider(Qt::Horizontal, this))
{
    // The slider inside takes the focus and its arrow keys.
    setFocusPolicy(Qt::NoFocus);
    m_slider->setFocusPolicy(Qt::TabFocus);
    m_slider->setRange(0, 1000);
    m_slider->setGeometry(rect());
    // The QSlider counts in 1000 whole steps across the value range: with a range of 0 to 10,
    // position 250 stands for 2.5.
    QObject::connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        const float v = m_min + (m_max - m_min) * float(position) / 1000.0f;
        // A position less than half a step from the stored value already stands for it. In a range
        // of 0 to 10 that is 0.005, so a stored 2.503 is not rounded to 2.5 and nothing is sent.
        if (std::fabs(v - m_value) < (m_max - m_min) / 2000.0f)
            return;
        m_value = v;
        // With m_continuous off, a drag stores its values silently and the release below sends the
        // one event. Changes made by key don't hold the slider down, so they are sent straight
        // away.
        if (m_continuous || !m_slider->isSliderDown())
            sendActionsForControlEvents(UIControlEventValueChanged);
    });
    QObject::connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (!m_continuous)
            sendActionsForControlEvents(UIControlEventValueChanged);
    });
}

void Slider::setValue(float value, bool)
{
    // std::clamp needs m_min to be no greater than m_max.
    m_value = std::clamp(value, m_min, m_max);
    showValue();
}

void Slider::showValue()
{
    // With signals blocked, moving the slider from code does not come back through valueChanged,
    // where it would send an event and replace m_value by its rounded position.
    const QSignalBlocker block(m_slider);
    // An empty range shows position 0 and avoids dividing by zero.
    m_slider->setValue(m_max > m_min ? int(std::lround((m_value - m_min) / (m_max - m_min) * 1000)) : 0);
}

void Slider::resizeEvent(QResizeEvent *event)
{
    Control::resizeEvent(event);
    m_slider->setGeometry(rect());
}

SegmentedControl::SegmentedControl(const QStringList &items) : Control(CGRectMake(0, 0, 0, 44))
{
    for (const QString &item : items)
        m_segments.push_back({item});
    // Each segment starts out 80 wide, so three items give 240. An empty list still gets the width
    // of one.
    setFrame(CGRectMake(0, 0, std::max<float>(1, float(items.size())) * 80, 44));
}

QString SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[index].title : QString();
}

void SegmentedControl::setTitle(const QString &title, int segment)
{
    if (segment >= 0 && segment < numberOfSegments())
        m_segments[segment].title = title;
    update();
}

void SegmentedControl::setWidth(float width, int segment)
{
    if (segment >= 0 && segment < numberOfSegments())
        m_segments[segment].width = width;
    update();
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (segment >= 0 && segment < numberOfSegments())
        m_segments[segment].enabled = enabled;
    update();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const
{
    return segment >= 0 && segment < numberOfSegments() && m_segments[segment].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index out of range clears the selection.
    m_selected = index >= 0 && index < numberOfSegments() ? index : UISegmentedControlNoSegment;
    update();
}

void SegmentedControl::setSegmentedControlStyle(UISegmentedControlStyle style)
{
    m_style = style;
    // Only Bar changes the height; going back to another style leaves it at 30.
    if (style == UISegmentedControlStyle::Bar)
        setFrame(CGRectMake(frame().origin.x, frame().origin.y, frame().size.width, 30));
    update();
}

// Segments with a width of their own keep it and the others share what is left. With a total of
// 240 and widths 100, 0, 0, the share is 70 and the segments start at 0, 100 and 170. Painting,
// hit testing and the key handling all use these rectangles, so they agree.
CGRect SegmentedControl::rectForSegment(int segment) const
{
    const float total = bounds().size.width;
    float fixed = 0;
    int flexible = 0;
    for (const Segment &s : m_segments) {
        fixed += s.width;
        flexible += s.width <= 0;
    }
    // If the fixed widths use up the total, the share is 0 and not negative.
    const float share = flexible ? std::max(0.0f, total - fixed) / float(flexible) : 0;
    float x = 0;
    for (int i = 0; i < numberOfSegments(); ++i) {
        const float w = m_segments[i].width > 0 ? m_segments[i].width : share;
        if (i == segment)
            return CGRectMake(x, 0, w, bounds().size.height);
        x += w;
    }
    return CGRectZero;
}

int SegmentedControl::segmentAt(CGPoint point) const
{
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (CGRectContainsPoint(rectForSegment(i), point))
            return i;
    }
    return UISegmentedControlNoSegment;
}

void SegmentedControl::touchesBegan(const TouchSet &touches)
{
    const int segment = segmentAt(touches.first().locationInView(this));
    // A touch on a disabled segment, or on none, is remembered as no segment, so its end can't
    // select anything.
    m_pressed = isEnabledForSegmentAtIndex(segment) ? segment : UISegmentedControlNoSegment;
    update();
}

void SegmentedControl::touchesEnded(const TouchSet &touches)
{
    const int segment = segmentAt(touches.first().locationInView(this));
    const int pressed = m_pressed;
    m_pressed = UISegmentedControlNoSegment;
    // The touch must end on the segment it began on. The check for no segment is needed because a
    // touch that misses at both ends compares equal too. Tapping the selected segment again counts
    // only in momentary mode.
    if (segment == pressed && segment != UISegmentedControlNoSegment && (m_momentary || segment != m_selected)) {
        // Stored before the event goes out, so that the action reads the new index.
        m_selected = segment;
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
    update();
}

// Looks past from, in steps of 1 or -1, for the next enabled segment, without wrapping round. With
// segment 1 disabled, a step right from 0 gives 2; if there is none that way, from is returned.
// Starting at -1 finds the first enabled segment.
int SegmentedControl::enabledSegmentFrom(int from, int step) const
{
    for (int i = from + step; i >= 0 && i < numberOfSegments(); i += step) {
        if (m_segments[size_t(i)].enabled)
            return i;
    }
    return from;
}

void SegmentedControl::focusInEvent(QFocusEvent *event)
{
    Control::focusInEvent(event);
    // The keyboard starts at the selected segment, or at the first enabled one if that can't be
    // used.
    m_keySegment = isEnabledForSegmentAtIndex(m_selected) ? m_selected : enabledSegmentFrom(-1, 1);
    update();
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // Arrows on the number pad carry KeypadModifier, so it is left out of the test.
    const bool alone = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (hasFocus() && alone && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // The arrows only move the key segment and its ring. The selection waits for a pressing
        // key, which Control::keyPressEvent() turns into a tap at keyPressPoint(), the middle of
        // that segment.
        m_keySegment = enabledSegmentFrom(m_keySegment, event->key() == Qt::Key_Left ? -1 : 1);
        update();
        event->accept();
        return;
    }
    Control::keyPressEvent(event);
}

CGPoint SegmentedControl::keyPressPoint() const
{
    const CGRect r = rectForSegment(m_keySegment);
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
}

CGRect SegmentedControl::focusRingRect() const
{
    // Without a usable key segment the ring goes round the whole control.
    return isEnabledForSegmentAtIndex(m_keySegment) ? rectForSegment(m_keySegment) : bounds();
}

CGRect SegmentedControl::titleRectForSegment(int segment) const { return CGRectInset(rectForSegment(segment), 4, 0); }

QFont SegmentedControl::titleFontForSegment(int segment) const
{
    QFont font = this->font();
    font.setPixelSize(m_style == UISegmentedControlStyle::Bar ? 12 : 15);
    font.setBold(true);
    const CGRect r = titleRectForSegment(segment);
    return fontToFit(titleForSegmentAtIndex(segment), font, QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QColor tint = m_tint.isValid() ? m_tint : (m_style == UISegmentedControlStyle::Bar ? QColor(110, 120, 140) : kBlue);
    for (int i = 0; i < numberOfSegments(); ++i) {
        const CGRect r = rectForSegment(i);
        const QRectF box(r.origin.x + 0.5, r.origin.y + 0.5, r.size.width - 1, r.size.height - 1);
        // In momentary mode m_selected still holds the last tap, but only the pressed segment is
        // painted as on.
        const bool on = i == m_pressed || (i == m_selected && !m_momentary);
        p.setPen(kBorder);
        p.setBrush(on ? tint : (m_style == UISegmentedControlStyle::Bar ? tint.lighter(140) : QColor(250, 250, 250)));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(on || m_style == UISegmentedControlStyle::Bar ? Qt::white : QColor(80, 80, 80));
        // Set after the pen above, so that grey wins for a disabled segment in either style.
        if (!m_segments[i].enabled)
            p.setPen(QColor(170, 170, 170));
        const CGRect t = titleRectForSegment(i);
        p.setFont(titleFontForSegment(i));
        p.drawText(QRectF(t.origin.x, t.origin.y, t.size.width, t.size.height), Qt::AlignCenter, m_segments[i].title);
    }
}

ProgressView::ProgressView(UIProgressViewStyle style)
    : View(CGRectMake(0, 0, 150, style == UIProgressViewStyle::Bar ? 11 : 9)), m_style(style)
{
}

void ProgressView::setProgress(float progress, bool)
{
    m_progress = std::clamp(progress, 0.0f, 1.0f);
    update();
}

void ProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setPen(QColor(120, 120, 120));
    p.setBrush(m_style == UIProgressViewStyle::Bar ? QColor(60, 60, 60) : Qt::white);
    p.drawRoundedRect(r, radius, radius);
    if (m_progress > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_style == UIProgressViewStyle::Bar ? QColor(200, 200, 200) : kBlue);
        // The filled part is at least as wide as it is high, so its round ends keep their shape. A
        // Bar style view of 150x11 has an r of 149x10: at 0.02 the width would be 2.98, and 10 is
        // drawn.
        p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * m_progress), r.height()), radius, radius);
    }
}

ActivityIndicatorView::ActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : View(style == UIActivityIndicatorViewStyle::WhiteLarge ? CGRectMake(0, 0, 37, 37) : CGRectMake(0, 0, 20, 20)),
      m_style(style)
{
    // Hidden until startAnimating() shows it.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    // The timer's action captures this, so it has to be stopped before the view goes.
    if (m_timer)
        m_timer->invalidate();
}

QColor ActivityIndicatorView::color() const
{
    return m_style == UIActivityIndicatorViewStyle::Gray ? QColor(120, 120, 120) : Qt::white;
}

void ActivityIndicatorView::startAnimating()
{
    // A second start is ignored; another timer would replace the first without stopping it.
    if (m_timer)
        return;
    setHidden(false);
    m_timer = Timer::scheduledTimerWithTimeInterval(1.0 / 12, true, [this](Timer &) {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ActivityIndicatorView::stopAnimating()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Takes effect at once: a stopped indicator appears when this is turned off and vanishes when
    // it is turned on.
    setHidden(hides && !isAnimating());
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QColor c = color();
    for (int i = 0; i < 12; ++i) {
        c.setAlphaF(0.25 + 0.75 * ((i - m_step + 12) % 12) / 11.0);
        p.setPen(QPen(c, side / 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        p.rotate(30);
    }
}

} // namespace tw
