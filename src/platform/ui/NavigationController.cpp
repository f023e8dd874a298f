/*
 * Draws rows of bar button items and runs a stack of screens beneath them, sliding one screen's
 * view out as another's comes in. Pushes, pops and wholesale replacement change the stack first;
 * once the view is loaded, showScreens() refreshes the bars from the new top screen and runs the
 * slide. An adopted screen's item reports its changes back, which refreshes the bars too. Setting
 * a bar's items rebuilds its row of widgets, and in the navigation bar each rebuild ends by
 * fitting the title between the buttons. That fitting may retitle the back button, which rebuilds
 * the row again from inside the first rebuild.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Transition.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <QToolButton>

namespace tw {

namespace {

// The fill matters only for the framed styles, since Plain returns before it is used. Done keeps
// its blue on a dark bar; the other framed buttons turn grey there.
QString buttonStyle(UIBarButtonItemStyle style, bool dark)
{
    const char *fill = style == UIBarButtonItemStyle::Done ? "#3a6fd8" : dark ? "#333333" : "#5a7396";
    if (style == UIBarButtonItemStyle::Plain)
        return QStringLiteral("QToolButton { color: white; border: none; padding: 4px 8px; font-weight: bold; }"
                              "QToolButton:disabled { color: rgba(255,255,255,90); }");
    return QStringLiteral("QToolButton { color: white; background: %1; border: 1px solid #2c3e58; border-radius: 5px;"
                          " padding: 4px 10px; font-weight: bold; }"
                          "QToolButton:pressed { background: #23406e; }"
                          "QToolButton:disabled { color: rgba(255,255,255,90); }")
        .arg(QLatin1String(fill));
}

// The title's font at the least size it shrinks to, measured as the layout check measures shown text.
QFont leastTitleFont() { return widgetFont(UIFont::boldSystemFontOfSize(kLeastFontPixels)); }

} // namespace

// The gap between two items with no space item between them.
constexpr int kItemGap = 8;

Toolbar::Toolbar(CGRect frame) : View(frame), m_layout(new QHBoxLayout(this))
{
    // Spacing is zero because rebuild() puts in the gaps itself, and a space item must not get one
    // on top of its own width.
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(0);
}

void Toolbar::setItems(const QList<BarButtonItemPtr> &items, bool)
{
    // The old handlers go before the new ones are set: an item in both lists would otherwise end
    // up with none.
    for (const BarButtonItemPtr &item : m_items)
        item->dropChangeHandler(this);
    m_items = items;
    // Handlers are in place before rebuild(), which can itself retitle the back item and relies on
    // being told. The raw pointer is enough, as m_items holds the item until its handler is
    // dropped.
    for (const BarButtonItemPtr &item : m_items)
        item->setChangeHandler(this, [this, item = item.get()] { itemChanged(item); });
    rebuild();
}

// A viewer turning pages turns its arrows on and off at each page: the
// button follows, rather than the row being made anew (a row of fresh
// buttons a page, the old ones waiting for the event loop to delete them).
void Toolbar::itemChanged(const BarButtonItem *item)
{
    // An item shown as a custom view or a space has no button here and takes the rebuild. So does
    // a button whose text was cut short, because it no longer equals the item's title.
    QAbstractButton *button = buttonForItem(item);
    if (button && button->text() == item->title() && button->property("tw_style").toInt() == int(item->style()))
        button->setEnabled(item->isEnabled());
    else
        rebuild();
}

void Toolbar::setBarStyle(UIBarStyle style)
{
    // The style is baked into each button's style sheet, so the buttons must be remade; update()
    // then repaints the background.
    m_style = style;
    rebuild();
    update();
}

void Toolbar::setTintColor(const QColor &tint)
{
    // The tint is read only while painting, so the buttons can stay.
    m_tint = tint;
    update();
}

// The items may outlive the bar (their screen holds them): none tells it of a change again.
Toolbar::~Toolbar()
{
    for (const BarButtonItemPtr &item : m_items) {
        item->dropChangeHandler(this);
        giveBack(item->customView());
    }
}

// An item's custom view goes back to its item, which deletes it.
void Toolbar::giveBack(View *custom)
{
    // A view that has since moved to another parent is left alone. One still here is detached, or
    // the bar would delete it along with its other children.
    if (custom && custom->parentWidget() == this) {
        custom->hide();
        custom->setParent(nullptr);
    }
}

void Toolbar::rebuild()
{
    // takeAt() hands over the layout entry but not its widget, so the two are disposed of
    // separately.
    while (QLayoutItem *entry = m_layout->takeAt(0)) {
        if (QWidget *w = entry->widget()) {
            if (auto *custom = qobject_cast<View *>(w)) {
                giveBack(custom);
            } else {
                // A click can lead here through its item's action, so the button sending the
                // signal must survive until the event loop runs again. Hiding it at once keeps it
                // out of buttonForItem() and the title's measurements.
                w->hide();
                w->deleteLater();
            }
        }
        delete entry;
    }
    const bool dark = m_style != UIBarStyle::Default;
    // A space item stands for the gap (a flexible space shrinks to nothing
    // on a crowded bar), as on the phone platform, rather than adding to it.
    bool afterItem = false;
    for (const BarButtonItemPtr &item : m_items) {
        // For items A, B, space, C the gap of 8 goes between A and B only; the space alone
        // separates B from C.
        if (afterItem && !item->isSpace())
            m_layout->addSpacing(kItemGap);
        afterItem = !item->isSpace();
        if (item->isSpace()) {
            if (item->systemItem() == UIBarButtonSystemItem::FlexibleSpace)
                m_layout->addStretch(1);
            else
                m_layout->addSpacing(int(item->width()));
        } else if (View *custom = item->customView()) {
            // The bar gives a custom view the size of its frame.
            const CGSize size = custom->frame().size;
            // Frame sizes are fractional and widget sizes whole, so they round up: 30.2 becomes 31
            // and no edge is lost.
            custom->setFixedSize(qCeil(size.width), qCeil(size.height));
            m_layout->addWidget(custom);
            custom->setHidden(false);
        } else {
            auto *button = new QToolButton(this);
            button->setText(item->title());
            if (item->name() != item->title()) // a glyph says in words what it does
                button->setToolTip(item->name());
            button->setEnabled(item->isEnabled());
            button->setStyleSheet(buttonStyle(item->style(), dark));
            // This pointer is only compared, in buttonForItem(), and not followed, so a hidden old
            // button may carry one whose item is gone.
            button->setProperty("tw_item", QVariant::fromValue(static_cast<void *>(item.get())));
            button->setProperty("tw_style", int(item->style()));
            // A button waiting for deletion must not keep its item alive. Locking holds the item
            // through trigger(), even if the action replaces the bar's items.
            std::weak_ptr<BarButtonItem> weak = item;
            QObject::connect(button, &QToolButton::clicked, this, [weak] {
                if (auto strong = weak.lock())
                    strong->trigger();
            });
            m_layout->addWidget(button);
            button->show();
        }
    }
    // This stays the last step, since an override may change an item's title and so run rebuild()
    // again before this call returns.
    itemsRebuilt();
}

QAbstractButton *Toolbar::buttonForItem(const BarButtonItem *item) const
{
    // Replaced buttons stay children until they are deleted and carry the same item pointer, so
    // hidden ones are passed over. isHidden() is false for a button merely waiting for its bar to
    // be shown, which is therefore still found.
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (button->property("tw_item").value<void *>() == item && !button->isHidden())
            return button;
    }
    return nullptr;
}

void Toolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    // Both black styles paint the same gradient and ignore the tint.
    if (m_style != UIBarStyle::Default) {
        g.setColorAt(0, QColor(70, 70, 70));
        g.setColorAt(1, QColor(10, 10, 10));
    } else {
        // A default-made QColor is invalid, which stands here for no tint set.
        const QColor tint = m_tint.isValid() ? m_tint : QColor(109, 132, 162);
        g.setColorAt(0, tint.lighter(150));
        g.setColorAt(1, tint);
    }
    p.fillRect(rect(), g);
    p.setPen(QColor(45, 55, 70));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

NavigationBar::NavigationBar(NavigationController *controller) : m_controller(controller) {}

QString NavigationBar::titleText() const { return m_title && !m_title->text().isEmpty() ? m_fullTitle : QString(); }

void NavigationBar::showItems(NavigationItem *top, NavigationItem *below)
{
    QList<BarButtonItemPtr> items;
    // The back item is made afresh on each call, and the remembered short width goes with it: that
    // width was measured for other titles.
    m_backItem.reset();
    m_backTitle.clear();
    m_shortBackWidth = 0;
    if (top && top->leftBarButtonItem()) {
        items << top->leftBarButtonItem();
    } else if (top && below && !top->hidesBackButton()) {
        // Only the title of backBarButtonItem() is used; a tap goes to backTapped() whatever that
        // item's own action is.
        m_backTitle = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
        if (m_backTitle.isEmpty())
            m_backTitle = QLatin1String(kShortBackTitle);
        m_backItem = std::make_shared<BarButtonItem>(backButtonTitle(m_backTitle), UIBarButtonItemStyle::Bordered,
                                                     [controller = m_controller] { controller->backTapped(); });
        items << m_backItem;
    }
    // The stretches take up the free width, holding the left item at one end and the right item at
    // the other.
    items << std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr);
    items << std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr);
    if (top && top->rightBarButtonItem())
        items << top->rightBarButtonItem();
    // The label has to exist before setItems(), whose rebuild places the title and does nothing
    // without it.
    if (!m_title) {
        m_title = new Label;
        m_title->setFont(UIFont::boldSystemFontOfSize(kTitlePixels));
        m_title->setTextColor(Qt::white);
        m_title->setTextAlignment(UITextAlignment::Center);
        addSubview(m_title);
    }
    // This too is set before setItems(), or the rebuild would fit the previous screen's title. It
    // is empty beside a title view, so the label shows no text under it.
    m_fullTitle = top && !top->titleView() ? top->title() : QString();
    setItems(items);
    // Buttons made in the rebuild are newer children and would lie above the label.
    m_title->raise();
    if (top && top->titleView()) {
        View *custom = top->titleView();
        custom->setParent(this);
        // A view 100 wide in a bar 320 wide lands at x = (320 - 100) / 2 = 110.
        custom->setFrame(CGRectMake((frame().size.width - custom->frame().size.width) / 2,
                                    (frame().size.height - custom->frame().size.height) / 2, custom->frame().size.width,
                                    custom->frame().size.height));
        custom->setHidden(false);
        custom->raise();
    }
}

// Titles are compared as finished text in showBackTitleThatLeavesRoom(), so both the whole and the
// short one must be built here.
QString NavigationBar::backButtonTitle(const QString &title) { return QStringLiteral("\u2039 ") + title; }

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    Toolbar::resizeEvent(event);
    // Either branch ends in placeTitle(); rebuild() reaches it through itemsRebuilt().
    if (m_itemCut)
        rebuild(); // the buttons whole again, then cut anew as the new width needs
    else
        placeTitle();
}

void NavigationBar::itemsRebuilt()
{
    // Cleared first, because placeTitle() may cut a button again and set it.
    m_itemCut = false;
    placeTitle();
}

// Each visible widget counts as left or right by which half of the bar its centre lies in; spaces
// have no widget and are skipped. In a bar 320 wide, a button at x = 6 and 60 wide gives left = 65
// + 1 + 8 = 74, as right() is the last pixel inside. One starting at 260 gives right = 252.
QPair<int, int> NavigationBar::roomBetweenItems() const
{
    const QMargins margins = m_layout->contentsMargins();
    int left = margins.left();
    int right = width() - margins.right();
    const int middle = width() / 2;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *item = m_layout->itemAt(i)->widget();
        if (!item || item->isHidden())
            continue;
        if (item->geometry().center().x() < middle)
            left = std::max(left, item->geometry().right() + 1 + kItemGap);
        else
            right = std::min(right, item->geometry().left() - kItemGap);
    }
    // Crowded items can cross over; left 200 and right 150 then give {200, 200}, a room of zero
    // rather than a negative width.
    return {left, std::max(left, right)};
}

bool NavigationBar::showBackTitleThatLeavesRoom()
{
    QAbstractButton *button = backButton();
    if (!button)
        return false;
    // The back button takes the screen's title below while the whole title
    // still fits beside it (shrunk, down to the least size), else the short one.
    const QString whole = backButtonTitle(m_backTitle);
    const QString shown = m_backItem->title();
    // Asking again at the same width could flip between the two titles without end, since each
    // change comes back here through a rebuild. After shortening at 320, a width of 320 or less
    // stops here and 400 is measured anew.
    if (shown != whole && width() <= m_shortBackWidth)
        return false; // shortened at this width already: only a wider bar may give the whole title room
    const QFontMetrics metrics = button->fontMetrics();
    const auto [left, right] = roomBetweenItems();
    // The left edge is worked out as if the whole title were shown. With left at 74, a whole title
    // 90 wide and a shown one 40 wide, it would be 124.
    const int wholeLeft = left + metrics.horizontalAdvance(whole) - metrics.horizontalAdvance(shown);
    const QRect room(wholeLeft, 0, std::max(0, right - wholeLeft), height());
    // Even a title that needs less must have kLeastTitleRoom, or keepLeastTitleRoom() would go on
    // to cut a button. An empty title has no such minimum.
    const bool wholeFits =
        textFits(m_fullTitle, leastTitleFont(), room) && (m_fullTitle.isEmpty() || room.width() >= kLeastTitleRoom);
    const QString wanted = wholeFits ? whole : backButtonTitle(QLatin1String(kShortBackTitle));
    if (wanted == shown)
        return false;
    // Stored before setTitle(), which runs this method again before it returns.
    m_shortBackWidth = wholeFits ? 0 : width();
    m_backItem->setTitle(wanted); // makes the buttons anew and places the title again
    return true;
}

void NavigationBar::keepLeastTitleRoom()
{
    // If the room is 30, then 30 is missing from 60. A widest button of 120 shrinks to 90, and
    // with 20 of chrome its text is cut to 70.
    const auto [left, right] = roomBetweenItems();
    const int missing = kLeastTitleRoom - (right - left);
    if (missing <= 0)
        return;
    QToolButton *widest = nullptr;
    // Only the bar's own buttons are candidates; those inside a custom view keep their size.
    for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!button->isHidden() && (!widest || button->width() > widest->width()))
            widest = button;
    }
    if (!widest)
        return;
    // The widest button gives up the room, its title cut short; its tip holds the whole.
    const int width = std::max(0, widest->width() - missing);
    const QString whole = widest->text();
    // What the button's style puts around its title: its padding and border.
    const int chrome = widest->sizeHint().width() - widest->fontMetrics().horizontalAdvance(whole);
    // A tip already there is the item's name and is kept.
    if (widest->toolTip().isEmpty())
        widest->setToolTip(whole);
    widest->setText(widest->fontMetrics().elidedText(whole, Qt::ElideRight, width - chrome));
    widest->setMaximumWidth(width);
    m_itemCut = true;
    // Applied at once, since placeTitle() measures the room again right after this.
    m_layout->activate();
}

void NavigationBar::placeTitle()
{
    // A style change or a resize can come before the first showItems(), when there is no label
    // yet.
    if (!m_title)
        return;
    // Layouts apply their geometry lazily, so without this the measurements would use the buttons'
    // old places.
    m_layout->activate();
    // The retitling has already run placeTitle() to its end, so the values here would be out of
    // date.
    if (showBackTitleThatLeavesRoom())
        return;
    if (!m_fullTitle.isEmpty())
        keepLeastTitleRoom();
    const auto [left, right] = roomBetweenItems();
    // Centred in the bar where the whole title fits there, else shifted
    // into all of the room, where it shrinks, and then is cut short with an
    // ellipsis, rather than run under the items beside it.
    const int middle = width() / 2;
    // The nearer side sets the half width. With room from 74 to 252 in a bar 320 wide, it is
    // min(86, 92) = 86, giving a centred box from 74 to 246; the fallback uses all 178 pixels.
    const int half = std::max(0, std::min(middle - left, right - middle));
    const QRect centred(middle - half, 0, 2 * half, height());
    const UIFont font = m_title->font();
    const bool fitsCentred = textFits(m_fullTitle, widgetFont(font), centred);
    const QRect room = fitsCentred ? centred : QRect(left, 0, right - left, height());
    const QFont least = leastTitleFont();
    // The label gets the whole text if it fits at full size in the centre or at the least size in
    // the room; otherwise the ellipsis is measured at the least size.
    m_title->setText(fitsCentred || textFits(m_fullTitle, least, room)
                         ? m_fullTitle
                         : QFontMetricsF(least).elidedText(m_fullTitle, Qt::ElideRight, room.width()));
    m_title->setFrame(CGRectMake(room.x(), room.y(), room.width(), room.height()));
}

NavigationController::NavigationController(ViewControllerPtr root)
{
    if (root) {
        adopt(root);
        m_stack.append(root);
    }
}

NavigationController::~NavigationController()
{
    for (const ViewControllerPtr &c : m_stack)
        release(c);
}

// A screen may have been taken into another navigation controller since
// (a list reopened in a new popover): it stays there as it is.
void NavigationController::release(const ViewControllerPtr &controller)
{
    if (controller->parentViewController() != this)
        return;
    controller->setParentViewController(nullptr);
    controller->navigationItem().dropChangeHandler(this);
    // m_content is null until loadView() has run, and a view now shown elsewhere is not pulled out
    // of its new place.
    if (controller->isViewLoaded() && m_content && controller->view()->superview() == m_content)
        controller->view()->removeFromSuperview();
}

void NavigationController::adopt(const ViewControllerPtr &controller)
{
    controller->setParentViewController(this);
    // Screens below the top report as well, since the title of the one just beneath labels the
    // back button.
    controller->navigationItem().setChangeHandler(this, [this] { updateBars(); });
}

void NavigationController::loadView()
{
    const CGRect frame = Device::applicationFrame();
    auto *view = new View(frame);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(Qt::white);
    const float w = frame.size.width, h = frame.size.height;
    m_content = new View(CGRectMake(0, kBarHeight, w, h - kBarHeight));
    m_content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_bar = new NavigationBar(this);
    m_bar->setFrame(CGRectMake(0, 0, w, kBarHeight));
    m_bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_toolbar = new Toolbar(CGRectMake(0, h - kBarHeight, w, kBarHeight));
    m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_toolbar->setHidden(m_toolbarHidden);
    view->addSubview(m_content);
    view->addSubview(m_bar);
    view->addSubview(m_toolbar);
    // layoutBars() reads the bounds of view(), so the view must be set before it runs.
    setView(view);
    layoutBars();
    if (!m_stack.isEmpty()) {
        // Only the top screen's view is asked for; a covered one is fetched when showScreens()
        // brings it back.
        View *top = m_stack.last()->view();
        m_content->addSubview(top);
        top->setFrame(m_content->bounds());
        top->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    updateBars();
}

NavigationBar *NavigationController::navigationBar()
{
    // Called for its effect: loading the view is what creates the bar.
    view();
    return m_bar;
}

Toolbar *NavigationController::toolbar()
{
    view();
    return m_toolbar;
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    // Before loading, only the flag is kept, and loadView() applies it.
    m_toolbarHidden = hidden;
    if (isViewLoaded())
        layoutBars();
}

void NavigationController::layoutBars()
{
    const CGRect b = view()->bounds();
    m_bar->setHidden(m_barHidden);
    m_toolbar->setHidden(m_toolbarHidden);
    // A hidden bar gives its 44 points to the content. In bounds 480 high, the content is 436 high
    // with one bar shown and 392 with both.
    const float top = m_barHidden ? 0 : kBarHeight;
    const float bottom = m_toolbarHidden ? 0 : kBarHeight;
    m_toolbar->setFrame(CGRectMake(0, b.size.height - kBarHeight, b.size.width, kBarHeight));
    m_content->setFrame(CGRectMake(0, top, b.size.width, b.size.height - top - bottom));
}

void NavigationController::updateBars()
{
    // Items may change and the stack may be replaced before the view is loaded; loadView() calls
    // this again once the bars exist.
    if (!m_bar)
        return;
    const int n = int(m_stack.size());
    m_bar->showItems(n ? &m_stack[n - 1]->navigationItem() : nullptr, n > 1 ? &m_stack[n - 2]->navigationItem() : nullptr);
    m_toolbar->setItems(n ? m_stack[n - 1]->toolbarItems() : QList<BarButtonItemPtr>());
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

QList<ViewController *> NavigationController::childViewControllers() const
{
    QList<ViewController *> list;
    for (const ViewControllerPtr &c : m_stack)
        list << c.get();
    return list;
}

QList<ViewController *> NavigationController::visibleChildren() const
{
    if (m_stack.isEmpty())
        return {};
    // Covered screens are left out here, though childViewControllers() lists the whole stack.
    return {m_stack.last().get()};
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    ViewController *top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
               : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

bool NavigationController::shouldPopItem(NavigationItem &) { return true; }

void NavigationController::pushViewController(ViewControllerPtr controller, bool animated)
{
    // Null and a screen already in the stack are ignored, so no screen can be pushed twice.
    if (!controller || m_stack.contains(controller))
        return;
    ViewControllerPtr leaving = m_stack.isEmpty() ? nullptr : m_stack.last();
    // The focus is recorded before the new view covers this one; popTo() restores it when this
    // screen is shown again.
    if (leaving && leaving->isViewLoaded())
        leaving->m_coveredFocus.take(leaving->view());
    adopt(controller);
    m_stack.append(controller);
    if (isViewLoaded())
        showScreens(leaving, controller, true, animated && leaving);
}

// With content 320 wide, a push brings the new view from x = 320 while the old one drifts to about
// -107. A pop runs the other way: the returning view starts at about -107 and the leaving one ends
// at 320.
void NavigationController::showScreens(ViewControllerPtr leaving, ViewControllerPtr arriving, bool forward, bool animated,
                                       std::function<void()> after)
{
    View *in = arriving->view();
    m_content->addSubview(in);
    in->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    in->setFrame(m_content->bounds());
    // The view that travels the full width lies on top: the arriving one on a push, the leaving
    // one on a pop.
    if (leaving && leaving->isViewLoaded())
        m_content->bringSubviewToFront(forward ? in : leaving->view());
    updateBars();
    const bool onScreen = isAppeared();
    Transition t;
    // While this controller is not on screen itself, the transition names no screens.
    t.leaving = onScreen ? leaving : nullptr;
    t.arriving = onScreen ? arriving : nullptr;
    t.animated = animated;
    // The content's bounds as each step runs: a screen that shows or hides
    // the tool bar as it comes or goes changes them after this starts.
    t.prepare = [this, in, forward] {
        const CGRect home = m_content->bounds();
        in->setFrame(CGRectOffset(home, forward ? home.size.width : -home.size.width / 3, 0));
    };
    t.animate = [this, in, forward, leaving] {
        const CGRect home = m_content->bounds();
        in->setFrame(home);
        if (leaving && leaving->isViewLoaded())
            leaving->view()->setFrame(CGRectOffset(home, forward ? -home.size.width / 3 : home.size.width, 0));
    };
    t.finish = [this, leaving, after] {
        // The leaving screen may be back on top by the time this runs, and then its view must
        // stay.
        if (leaving && leaving->isViewLoaded() && (m_stack.isEmpty() || m_stack.last() != leaving)) {
            leaving->view()->removeFromSuperview();
            // The slide left this view offset, so its frame is put back for its next showing.
            leaving->view()->setFrame(m_content->bounds());
        }
        if (after)
            after();
    };
    runTransition(std::move(t));
}

bool NavigationController::allowPop() { return !m_stack.isEmpty() && shouldPopItem(m_stack.last()->navigationItem()); }

// The index is that of the screen to keep on top and must lie below the last one, or popped.last()
// has nothing to return. For stack A, B, C, D and index 1, D slides out, C's view is removed at
// once, and the result is C, D.
QList<ViewControllerPtr> NavigationController::popTo(int index, bool animated)
{
    QList<ViewControllerPtr> popped = m_stack.mid(index + 1);
    m_stack.resize(index + 1);
    ViewControllerPtr leaving = popped.last();
    for (const ViewControllerPtr &c : popped) {
        if (c != leaving && c->isViewLoaded())
            c->view()->removeFromSuperview();
    }
    // The focus goes back to the control the first screen popped was pushed from.
    auto releasePopped = [this, popped, shown = m_stack.last()] {
        for (const ViewControllerPtr &c : popped)
            release(c);
        shown->m_coveredFocus.restore();
    };
    if (isViewLoaded())
        showScreens(leaving, m_stack.last(), false, animated, releasePopped);
    else
        releasePopped();
    return popped;
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated)
{
    if (m_stack.size() < 2 || !allowPop())
        return nullptr;
    return popTo(int(m_stack.size()) - 2, animated).value(0);
}

QList<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // The size is tested first, so shouldPopItem() is asked only when there is a screen to pop.
    if (m_stack.size() < 2 || !allowPop())
        return {};
    return popTo(0, animated);
}

QList<ViewControllerPtr> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    int index = -1;
    for (int i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i].get() == controller)
            index = i;
    }
    // A controller not in the stack, or already on top, returns before shouldPopItem() is asked.
    if (index < 0 || index == m_stack.size() - 1 || !allowPop())
        return {};
    return popTo(index, animated);
}

void NavigationController::setViewControllers(const QList<ViewControllerPtr> &controllers, bool animated)
{
    ViewControllerPtr leaving = m_stack.isEmpty() ? nullptr : m_stack.last();
    const QList<ViewControllerPtr> old = m_stack;
    m_stack.clear();
    for (const ViewControllerPtr &c : controllers) {
        adopt(c);
        m_stack.append(c);
    }
    for (const ViewControllerPtr &c : old) {
        if (m_stack.contains(c))
            continue;
        // Screens kept in the new stack are skipped above; of the dropped ones, all but the former
        // top are released at once.
        if (c != leaving)
            release(c);
        else if (c->parentViewController() == this)
            c->setParentViewController(nullptr); // its view goes once the arriving screen is in
    }
    if (!isViewLoaded() || m_stack.isEmpty()) {
        updateBars();
        return;
    }
    // With the same screen on top nothing slides, but the screen below may be new and the back
    // button needs its title.
    if (m_stack.last() != leaving)
        showScreens(leaving, m_stack.last(), true, animated && leaving);
    else
        updateBars();
}

void NavigationController::backTapped() { popViewControllerAnimated(true); }

bool NavigationController::escapeKeyPressed()
{
    if (ViewController::escapeKeyPressed())
        return true;
    // There is no back button over the root screen, when a left item takes its place, or when the
    // top item hides it; the key is then left unhandled.
    if (m_barHidden || !m_bar || !m_bar->backButton() || !m_bar->backButton()->isEnabled())
        return false;
    backTapped();
    // The key counts as handled even if shouldPopItem() refuses the pop.
    return true;
}

} // namespace tw
