#include "platform/ui/LayoutCheck.h"

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShownText.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QLineEdit>
#include <QtMath>

namespace tw {

namespace {

const char *const kCoversProperty = "tw_meantToCover";
const char *const kUntitledProperty = "tw_meantUntitled";

QString shortClassName(const QWidget *w)
{
    const QString name = QString::fromLatin1(w->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString pathOf(const QWidget *w, const QWidget *window)
{
    QStringList parts;
    for (; w && w != window; w = w->parentWidget()) {
        QString part = shortClassName(w);
        if (!w->objectName().isEmpty())
            part += QLatin1Char('#') + w->objectName();
        int index = 0;
        int same = 0;
        if (const QWidget *parent = w->parentWidget()) {
            for (QObject *child : parent->children()) {
                auto *sibling = qobject_cast<QWidget *>(child);
                if (!sibling || shortClassName(sibling) != shortClassName(w) || !sibling->isVisible())
                    continue;
                if (sibling == w)
                    index = same;
                ++same;
            }
        }
        if (same > 1)
            part += QStringLiteral("[%1]").arg(index);
        parts.prepend(part);
    }
    parts.prepend(shortClassName(window));
    return parts.join(QLatin1Char('/'));
}

QString textOf(QWidget *w)
{
    for (const ShownText &shown : shownTexts(w))
        return shown.text;
    return {};
}

// The font's size in pixels of the canvas: a size in points is drawn at the screen's logical resolution.
qreal pixelsOf(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
}

bool isControl(QWidget *w)
{
    if (qobject_cast<Control *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
        qobject_cast<QAbstractItemView *>(w))
        return true;
    if (auto *image = qobject_cast<ImageView *>(w))
        return image->isUserInteractionEnabled();
    for (const ShownText &shown : shownTexts(w)) {
        if (shown.mustFit)
            return true;
    }
    return false;
}

bool scrolls(const QWidget *w)
{
    return qobject_cast<const ScrollView *>(w) || qobject_cast<const QAbstractScrollArea *>(w) ||
        (w->parentWidget() && qobject_cast<const QAbstractScrollArea *>(w->parentWidget()));
}

// Whether a person can see w at all: every view up to the window shown and not faded out.
bool isShown(const QWidget *w, const QWidget *window)
{
    for (; w && w != window; w = w->parentWidget()) {
        auto *view = qobject_cast<const View *>(w);
        if (!w->isVisible() || (view && view->presentationAlpha() <= 0))
            return false;
    }
    return true;
}

using ViewOnBar = QPair<const QWidget *, const QWidget *>;

class Walk {
public:
    Walk(QWidget *window, LayoutViewing viewing) : m_window(window), m_viewing(viewing)
    {
        collectShownWidgets(window, m_widgets);
    }

    QList<LayoutFinding> run()
    {
        for (QWidget *w : std::as_const(m_widgets)) {
            if (!isShown(w, m_window))
                continue;
            checkTexts(w);
            checkBars(w);
            if (isControl(w)) {
                checkInside(w);
                checkOverlaps(w);
            }
            if (auto *bar = qobject_cast<NavigationBar *>(w))
                checkTitle(bar);
        }
        return m_findings;
    }

private:
    void add(LayoutFinding::Kind kind, QWidget *w, const QString &text, const QString &detail)
    {
        m_findings.append({kind, pathOf(w, m_window), text, detail});
    }

    QRect inWindow(const QWidget *w) const { return QRect(w->mapTo(m_window, QPoint(0, 0)), w->size()); }

    void checkTexts(QWidget *w)
    {
        for (const ShownText &shown : shownTexts(w)) {
            if (!shown.mustFit)
                continue;
            // Texts of item views live in their viewport: the path names the view.
            QWidget *owner = shown.widget == w ? w : shown.widget->parentWidget();
            if (!textFits(shown.text, shown.font, shown.rect, shown.lines)) {
                const QFontMetricsF metrics(shown.font);
                add(LayoutFinding::Kind::TextDoesNotFit, owner, shown.text,
                    QStringLiteral("needs %1 x %2 at %3 px in %4 x %5")
                        .arg(qCeil(metrics.horizontalAdvance(shown.text)))
                        .arg(qCeil(metrics.height()))
                        .arg(pixelsOf(shown.font))
                        .arg(shown.rect.width())
                        .arg(shown.rect.height()));
            }
            if (const qreal seen = pixelsOf(shown.font) * m_viewing.scale; seen < m_viewing.leastPixels)
                add(LayoutFinding::Kind::SmallText, owner, shown.text, QStringLiteral("%1 px").arg(seen));
        }
    }

    // A control lies inside the window and inside every parent up to one that scrolls.
    void checkInside(QWidget *w)
    {
        // Content that scrolls may lie beyond the window: it is held only by its parents below the scroller.
        QRect limit = m_window->rect();
        QRect parents;
        for (QWidget *parent = w->parentWidget(); parent && parent != m_window; parent = parent->parentWidget()) {
            if (scrolls(parent)) {
                if (parents.isNull())
                    return; // the scrolled content itself
                limit = parents;
                break;
            }
            parents = parents.isNull() ? inWindow(parent) : parents & inWindow(parent);
            limit &= inWindow(parent);
        }
        const QRect rect = inWindow(w);
        if (!limit.contains(rect))
            add(LayoutFinding::Kind::OutsideWindow, w, textOf(w),
                QStringLiteral("at %1,%2 %3 x %4, room %5,%6 %7 x %8")
                    .arg(rect.x())
                    .arg(rect.y())
                    .arg(rect.width())
                    .arg(rect.height())
                    .arg(limit.x())
                    .arg(limit.y())
                    .arg(limit.width())
                    .arg(limit.height()));
    }

    // Bars are drawn over whatever comes before them in the walk. A view
    // beside a bar (a navigation screen's content) clips what it holds at
    // the bar's edge: a screen, or a part of one, whose frame reaches
    // further lies under the bar all the same, its last rows out of reach.
    // Each such view is named once, not each view inside it.
    void checkBars(QWidget *w)
    {
        const int index = m_widgets.indexOf(w);
        for (int i = index + 1; i < m_widgets.size(); ++i) {
            QWidget *bar = m_widgets[i];
            // A bar inside a view meant to cover (a popover's) lies over the screen below on purpose.
            if (!isBar(bar) || bar->isAncestorOf(w) || !isShown(bar, m_window) || coversUpTo(bar, w))
                continue;
            if (!isControl(w) && !besideBar(w, bar))
                continue;
            if (underBarAlready(w, bar))
                continue;
            if (clippedBelow(w, bar).intersects(clipped(bar))) {
                m_underBar.insert(ViewOnBar(w, bar));
                add(LayoutFinding::Kind::UnderBar, w, textOf(w), pathOf(bar, m_window));
            }
        }
    }

    // The view holding w that lies beside bar, under the same parent; none when w is not held so.
    static const QWidget *besideBar(const QWidget *w, const QWidget *bar)
    {
        for (; w; w = w->parentWidget()) {
            if (w->parentWidget() == bar->parentWidget())
                return w;
        }
        return nullptr;
    }

    // w as far as the views holding it show it, up to the one beside bar (which does not clip
    // for the bar: it ends where the bar begins); all of them where none lies beside it.
    QRect clippedBelow(const QWidget *w, const QWidget *bar) const
    {
        const QWidget *beside = besideBar(w, bar);
        if (!beside)
            return clipped(w);
        QRect rect = inWindow(w);
        if (w != beside) {
            for (const QWidget *parent = w->parentWidget(); parent != beside; parent = parent->parentWidget())
                rect &= inWindow(parent);
        }
        return rect & m_window->rect();
    }

    bool underBarAlready(const QWidget *w, const QWidget *bar) const
    {
        for (const QWidget *parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
            if (m_underBar.contains(ViewOnBar(parent, bar)))
                return true;
        }
        return false;
    }

    bool isBar(const QWidget *w) const
    {
        auto *window = qobject_cast<Window *>(m_window);
        return qobject_cast<const Toolbar *>(w) || (window && w == window->statusBar());
    }

    // Where w is seen: its frame, or the letters of a label without a ground of its own.
    QRect seenArea(const QWidget *w) const
    {
        const auto *label = qobject_cast<const Label *>(w);
        if (!label || label->backgroundColor().alpha() != 0)
            return inWindow(w);
        const Qt::Alignment alignment = label->textAlignment() == UITextAlignment::Center ? Qt::AlignHCenter
            : label->textAlignment() == UITextAlignment::Right                            ? Qt::AlignRight
                                                                                          : Qt::AlignLeft;
        const QRectF ink = textInk(plainText(label->text()), widgetFont(label->fittedFont()), QRectF(w->rect()),
                                   label->numberOfLines(), alignment);
        return ink.toAlignedRect().translated(w->mapTo(m_window, QPoint(0, 0))) & inWindow(w);
    }

    QRect clipped(const QWidget *w) const
    {
        QRect rect = seenArea(w);
        for (const QWidget *parent = w->parentWidget(); parent && parent != m_window; parent = parent->parentWidget())
            rect &= inWindow(parent);
        return rect & m_window->rect();
    }

    // w against every control drawn before it that is not its ancestor:
    // siblings, and the descendants of its ancestors' siblings, as far as
    // each is seen through its parents.
    void checkOverlaps(QWidget *w)
    {
        const QRect seen = clipped(w);
        for (QWidget *earlier : std::as_const(m_controls)) {
            if (earlier->isAncestorOf(w) || coversUpTo(w, earlier) || coversUpTo(earlier, w))
                continue;
            const QRect both = seen & clipped(earlier);
            if (!both.isEmpty())
                add(LayoutFinding::Kind::Overlap, w, textOf(w),
                    QStringLiteral("with %1 \"%2\" by %3 x %4")
                        .arg(pathOf(earlier, m_window), textOf(earlier))
                        .arg(both.width())
                        .arg(both.height()));
        }
        m_controls.append(w);
    }

    // Whether w, or a parent of it below the view it shares with other, is meant to cover.
    static bool coversUpTo(const QWidget *w, const QWidget *other)
    {
        for (; w && !w->isAncestorOf(other); w = w->parentWidget()) {
            if (isMeantToCover(w))
                return true;
        }
        return false;
    }

    void checkTitle(NavigationBar *bar)
    {
        if (!bar->titleText().isEmpty())
            return;
        // The screen under the bar: a view shown beside it, or inside a view beside it.
        if (QWidget *parent = bar->parentWidget()) {
            for (QWidget *screen : parent->findChildren<QWidget *>()) {
                if (screen->isVisible() && screen->property(kUntitledProperty).toBool())
                    return;
            }
        }
        // A title view stands in the middle of the bar.
        const int middle = bar->width() / 2;
        for (QObject *child : bar->children()) {
            auto *view = qobject_cast<View *>(child);
            if (auto *label = qobject_cast<Label *>(view); label && label->text().isEmpty())
                continue;
            if (view && view->isVisible() && view->geometry().left() < middle && view->geometry().right() > middle)
                return;
        }
        add(LayoutFinding::Kind::NoTitle, bar, {}, QStringLiteral("no title"));
    }

    QWidget *m_window;
    LayoutViewing m_viewing;
    QList<QWidget *> m_widgets;
    QList<QWidget *> m_controls; // the shown controls walked so far
    QSet<ViewOnBar> m_underBar; // (view, bar) found under it
    QList<LayoutFinding> m_findings;
};

} // namespace

QString nameOfKind(LayoutFinding::Kind kind)
{
    switch (kind) {
    case LayoutFinding::Kind::TextDoesNotFit:
        return QStringLiteral("does-not-fit");
    case LayoutFinding::Kind::Overlap:
        return QStringLiteral("overlaps");
    case LayoutFinding::Kind::OutsideWindow:
        return QStringLiteral("outside");
    case LayoutFinding::Kind::UnderBar:
        return QStringLiteral("under-bar");
    case LayoutFinding::Kind::SmallText:
        return QStringLiteral("too-small");
    case LayoutFinding::Kind::NoTitle:
        return QStringLiteral("no-title");
    }
    return {};
}

QString describe(const LayoutFinding &finding)
{
    return QStringLiteral("%1 %2 \"%3\" %4").arg(nameOfKind(finding.kind), finding.path, finding.text, finding.detail);
}

void setMeantToCover(QWidget *w, bool covers) { w->setProperty(kCoversProperty, covers); }

bool isMeantToCover(const QWidget *w) { return w->property(kCoversProperty).toBool(); }

void setMeantUntitled(QWidget *screenView) { screenView->setProperty(kUntitledProperty, true); }

QList<LayoutFinding> checkLayout(QWidget *window, LayoutViewing viewing) { return Walk(window, viewing).run(); }

qreal smallestText(QWidget *window, LayoutViewing viewing)
{
    QList<QWidget *> widgets;
    collectShownWidgets(window, widgets);
    qreal smallest = 0;
    for (QWidget *w : std::as_const(widgets)) {
        if (!isShown(w, window))
            continue;
        for (const ShownText &shown : shownTexts(w)) {
            const qreal seen = pixelsOf(shown.font) * viewing.scale;
            if (shown.mustFit && !shown.text.isEmpty() && (smallest == 0 || seen < smallest))
                smallest = seen;
        }
    }
    return smallest;
}

} // namespace tw
