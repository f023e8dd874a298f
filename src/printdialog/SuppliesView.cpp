/*
 * Draws a printer's supplies over a dark background and closes itself on a touch, a key or a
 * timer. The date selects what is drawn: a waiting text, a text for no information, or the status
 * lines and bars placed by suppliesLayout. The setters store a value and ask for a redraw, so a
 * caller can present the view first and fill it in when the reading arrives. The closing paths
 * inside the view meet in endView, while the pad's form sheet is dismissed by its navigation
 * controller.
 */
#include "printdialog/SuppliesView.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "printdialog/FormControls.h"
#include "printdialog/PrinterSetupNotifications.h"
#include "printdialog/SuppliesLayout.h"

#include <QKeyEvent>
#include <QLocale>

namespace tw {

namespace {

// The bar colour of a colorant; grey for any other.
QColor colorantColor(const QString &colorant)
{
    static const std::pair<const char *, QColor> kColors[] = {
        {"black", QColor(0, 0, 0)},      {"cyan", QColor(0, 174, 239)}, {"magenta", QColor(236, 0, 140)},
        {"yellow", QColor(255, 221, 0)}, {"red", QColor(230, 30, 30)},  {"green", QColor(40, 180, 60)},
        {"blue", QColor(40, 70, 220)},
    };
    for (const auto &[name, color] : kColors) {
        // The match is exact and in lower case, so "Black" would be drawn grey.
        if (colorant == QLatin1StringView(name))
            return color;
    }
    return QColor(150, 150, 150);
}

constexpr float kCapWidth = 4;
constexpr float kBarHeight = 8;
constexpr float kStripedWidth = 200;
constexpr float kStripeWidth = 4;

void drawLevel(CGContext &ctx, const SupplyLine &line)
{
    // The empty bar goes down first, one point larger on each side than the level drawn on it; a
    // supply without a usable level keeps just this.
    ctx.setFillColor(UIColor::colorWithWhite(0.45f, 1));
    ctx.fillRect(CGRectMake(line.barAt.x, line.barAt.y, 202, kBarHeight + 2));
    if (line.someRemaining) {
        // Stripes of the supply's colour across the whole bar: there is some, how much is not known.
        ctx.setFillColor(colorantColor(line.colorant));
        // A stripe every 8 points, each 4 wide: x runs 0, 8 and so on to 192, which makes 25
        // stripes.
        for (float x = 0; x < kStripedWidth; x += 2 * kStripeWidth)
            ctx.fillRect(CGRectMake(line.barAt.x + 1 + x, line.barAt.y + 1, kStripeWidth, kBarHeight));
        return;
    }
    if (!line.hasLevel)
        return;
    ctx.setFillColor(colorantColor(line.colorant));
    ctx.fillRect(CGRectMake(line.leftCapAt.x, line.leftCapAt.y, kCapWidth, kBarHeight));
    if (!CGRectIsEmpty(line.centre))
        ctx.fillRect(line.centre);
    ctx.fillRect(CGRectMake(line.rightCapAt.x, line.rightCapAt.y, kCapWidth, kBarHeight));
}

// A triangle 12 wide and 11 high with its tip at the top. The layout puts it 84 from the offset,
// so it ends at 96, just left of the bar at 100.
void drawLowMark(CGContext &ctx, CGPoint at)
{
    ctx.setFillColor(UIColor::orangeColor());
    ctx.beginPath();
    ctx.moveTo(at.x + 6, at.y);
    ctx.lineTo(at.x + 12, at.y + 11);
    ctx.lineTo(at.x, at.y + 11);
    ctx.closePath();
    ctx.fillPath();
}

} // namespace

SuppliesView::SuppliesView(CGRect frame) : View(frame)
{
    setBackgroundColor(UIColor::colorWithWhite(0, 0.9f));
    setCustomDrawing(true);
    m_indicator = new ActivityIndicatorView(UIActivityIndicatorViewStyle::Gray);
    m_indicator->setFrame(CGRectMake((frame.size.width - 40) / 2, (frame.size.height - 40) / 2, 40, 40));
    m_indicator->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(m_indicator);
    // The wheel turns from the start because a new view has a null date, which means still
    // reading.
    m_indicator->startAnimating();
}

void SuppliesView::setSupplies(const QVariantList &supplies)
{
    m_supplies = supplies;
    setNeedsDisplay();
}

void SuppliesView::setDate(const QString &date)
{
    m_date = date;
    // An empty date that is not null also stops the wheel: the reading is over, though it brought
    // nothing.
    if (!m_date.isNull())
        m_indicator->stopAnimating();
    setNeedsDisplay();
}

void SuppliesView::setIsNew(bool isNew)
{
    m_isNew = isNew;
    setNeedsDisplay();
}

void SuppliesView::setOffset(CGPoint offset)
{
    m_offset = offset;
    setNeedsDisplay();
}

QString SuppliesView::dateText(const QDateTime &when)
{
    const QLocale locale;
    return locale.toString(when.date(), QLocale::LongFormat) + QLatin1Char(' ') +
        locale.toString(when.time(), QLocale::ShortFormat);
}

void SuppliesView::drawRect(CGContext &ctx, CGRect)
{
    const float width = frame().size.width;
    const UIFont big = UIFont::systemFontOfSize(17);
    ctx.setFillColor(UIColor::colorWithWhite(1, 0.9f));
    // Null has to be tested before empty, since a null QString is empty too and would show the
    // text for no information while the reading still runs.
    if (m_date.isNull()) {
        drawInRect(ctx, localizedString("Supplies_Receiving"), CGRectMake(0, 180, width, 20), big,
                   UILineBreakMode::TailTruncation, UITextAlignment::Center);
        return;
    }
    if (m_date.isEmpty()) {
        drawInRect(ctx, localizedString("Supplies_NoInfo"), CGRectMake(0, 200, width, 20), big, UILineBreakMode::TailTruncation,
                   UITextAlignment::Center);
        return;
    }
    drawSupplies(ctx);
    // The countdown starts with the first drawing of real levels, not when the view opens, so
    // waiting for the printer does not use up the time. m_closeTimer keeps later redraws from
    // starting another, and a time of 0 leaves the view open.
    if (m_continuousTime != 0 && !m_closeTimer) {
        // The guarded pointer lets the timer fire harmlessly if the view has been deleted
        // meanwhile.
        QPointer<SuppliesView> self(this);
        m_closeTimer = Timer::scheduledTimerWithTimeInterval(m_continuousTime, false, [self](Timer &) {
            if (self)
                self->endView();
        });
    }
}

void SuppliesView::drawSupplies(CGContext &ctx)
{
    const SuppliesLayout layout = suppliesLayout(m_supplies, m_isNew, m_offset);
    const UIFont font = UIFont::systemFontOfSize(13);
    // The number of texts must match the status lines of suppliesLayout for the same isNew: one
    // when new, two otherwise. Each text takes the position with its own index, and the one
    // position left over is for the date.
    const QStringList status = m_isNew ? QStringList{localizedString("Supplies_Latest")}
                                       : QStringList{localizedString("Supplies_Fail"), localizedString("Supplies_Fail2")};
    ctx.setFillColor(m_isNew ? UIColor::cyanColor() : UIColor::orangeColor());
    for (int i = 0; i < status.size(); ++i)
        drawAtPoint(ctx, status[i], layout.statusLines[size_t(i)], font);
    drawAtPoint(ctx, QStringLiteral("%1 : %2").arg(localizedString("Supplies_Update"), m_date), layout.statusLines.back(), font);
    for (const SupplyLine &line : layout.supplies) {
        // Set anew for each supply, because drawLevel and drawLowMark leave their own fill colours
        // behind.
        ctx.setFillColor(UIColor::colorWithWhite(1, 0.9f));
        const QString name =
            line.someRemaining ? localizedString("Supplies_SomeRemaining").arg(line.description) : line.description;
        drawAtPoint(ctx, name, line.descriptionAt, font);
        drawLevel(ctx, line);
        if (line.low)
            drawLowMark(ctx, line.lowMarkAt);
    }
}

void SuppliesView::touchesBegan(const TouchSet &)
{
    if (m_enableTouch)
        endView();
}

void SuppliesView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Other keys, and these too while touch is disabled, go on to the base class.
    if (m_enableTouch && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter))
        endView();
    else
        View::keyPressEvent(event);
}

void SuppliesView::endView()
{
    // A touch, a key and the timer can all arrive during the fade; the flag lets the first one
    // through, so the notification and the removal happen once.
    if (m_ending)
        return;
    m_ending = true;
    if (Device::isPad())
        NotificationCenter::defaultCenter().post(TidewrenEndSuppliesNotification);
    QPointer<SuppliesView> self(this);
    View::animateWithDuration(
        0.5,
        [self] {
            if (self)
                self->setAlpha(0);
        },
        [self](bool) {
            if (self) {
                // Taken out of its superview first, then deleted through the event loop rather
                // than inside its own animation callback.
                self->removeFromSuperview();
                self->deleteLater();
            }
        });
}

SuppliesViewController::SuppliesViewController(SuppliesView *view) : m_suppliesView(view) {}

void SuppliesViewController::loadView() { setView(m_suppliesView); }

bool SuppliesViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

SuppliesView *SuppliesViewController::present(ViewController &presenter)
{
    if (!Device::isPad()) {
        auto *view = new SuppliesView(Device::screenBounds());
        // On phone the view goes straight onto the key window, without a controller, and later
        // removes itself through endView.
        Window *window = Window::keyWindow();
        if (!window)
            return view; // nowhere to show it; the caller still fills it in
        view->setAlpha(0);
        window->addSubview(view);
        // Typing no longer reaches the screen behind; the keys close the view.
        view->setFocus(Qt::OtherFocusReason);
        QPointer<SuppliesView> shown(view);
        View::animateWithDuration(0.8, [shown] {
            if (shown)
                shown->setAlpha(1);
        });
        return view;
    }
    auto *view = new SuppliesView(CGRectMake(0, 100, 540, 620));
    // On pad a touch must not fade the view out of its sheet and leave the sheet standing empty;
    // Done dismisses the sheet as a whole.
    view->setEnableTouch(false);
    auto host = std::make_shared<SuppliesViewController>(view);
    host->setTitle(localizedString("PrinterInfo_Supplies"));
    auto nav = std::make_shared<NavigationController>(host);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    nav->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    // The Done action holds a plain pointer on purpose: a shared one would make a ring from the
    // navigation controller through its host and button back to itself, and none of them would be
    // freed.
    NavigationController *shownNav = nav.get();
    host->navigationItem().setRightBarButtonItem(
        newDoneItem(*host, [shownNav] { shownNav->dismissViewControllerAnimated(true); }));
    presenter.presentViewController(nav, true);
    // Without a presenting controller the local shared pointers are the last owners, so the view
    // must not be handed out.
    if (!nav->presentingViewController())
        return nullptr; // the presenter shows another screen; the view went with its host
    // The layout is made for a width of 320, so it is shifted to the middle: in a frame 540 wide
    // the offset is (540 - 320) / 2 = 110.
    view->setOffset(CGPointMake((view->frame().size.width - 320) / 2, 0));
    return view;
}

} // namespace tw
