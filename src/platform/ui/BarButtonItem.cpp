/*
 * Holds the state behind the buttons and titles of a bar, and tells whoever shows them when it
 * changes. A setter stores its value and then calls changed(), which runs the one handler
 * registered with the item's ItemChangeListener; nothing is drawn here. System items take their
 * text from two tables, one for what is shown and one for what it is called. A tap comes back
 * through trigger(), which runs the stored action if the item is enabled.
 */
#include "platform/ui/BarButtonItem.h"

namespace tw {

namespace {

// The titles shown for system items that are words.
QString systemTitle(UIBarButtonSystemItem item)
{
    switch (item) {
    case UIBarButtonSystemItem::Done:
        return QStringLiteral("Done");
    case UIBarButtonSystemItem::Cancel:
        return QStringLiteral("Cancel");
    case UIBarButtonSystemItem::Edit:
        return QStringLiteral("Edit");
    case UIBarButtonSystemItem::Save:
        return QStringLiteral("Save");
    case UIBarButtonSystemItem::Add:
        return QStringLiteral("+");
    case UIBarButtonSystemItem::Refresh:
        return QStringLiteral("\u21bb");
    case UIBarButtonSystemItem::Stop:
        return QStringLiteral("\u2715");
    case UIBarButtonSystemItem::Action:
        return QStringLiteral("\u21e7");
    case UIBarButtonSystemItem::Bookmarks:
        return QStringLiteral("\u2630");
    case UIBarButtonSystemItem::Search:
        return QStringLiteral("\u2315");
    case UIBarButtonSystemItem::Trash:
        return QStringLiteral("\u2421");
    case UIBarButtonSystemItem::Play:
        return QStringLiteral("\u25b6");
    case UIBarButtonSystemItem::Pause:
        return QStringLiteral("\u2016");
    case UIBarButtonSystemItem::Rewind:
        return QStringLiteral("\u25c0\u25c0");
    case UIBarButtonSystemItem::FastForward:
        return QStringLiteral("\u25b6\u25b6");
    case UIBarButtonSystemItem::Compose:
        return QStringLiteral("\u270e");
    case UIBarButtonSystemItem::Reply:
        return QStringLiteral("\u21a9");
    case UIBarButtonSystemItem::Organize:
        return QStringLiteral("\u25a4");
    case UIBarButtonSystemItem::Camera:
        return QStringLiteral("\u25c9");
    case UIBarButtonSystemItem::FlexibleSpace:
    case UIBarButtonSystemItem::FixedSpace:
        break;
    }
    // Spaces have no text, so they get a null string, here and through systemName().
    return {};
}

// What a system item does, in words: the name of a glyph, for its tool tip.
QString systemName(UIBarButtonSystemItem item)
{
    switch (item) {
    case UIBarButtonSystemItem::Add:
        return QStringLiteral("Add");
    case UIBarButtonSystemItem::Refresh:
        return QStringLiteral("Refresh");
    case UIBarButtonSystemItem::Stop:
        return QStringLiteral("Stop");
    case UIBarButtonSystemItem::Action:
        return QStringLiteral("Share");
    case UIBarButtonSystemItem::Bookmarks:
        return QStringLiteral("Bookmarks");
    case UIBarButtonSystemItem::Search:
        return QStringLiteral("Search");
    case UIBarButtonSystemItem::Trash:
        return QStringLiteral("Delete");
    case UIBarButtonSystemItem::Play:
        return QStringLiteral("Play");
    case UIBarButtonSystemItem::Pause:
        return QStringLiteral("Pause");
    case UIBarButtonSystemItem::Rewind:
        return QStringLiteral("Rewind");
    case UIBarButtonSystemItem::FastForward:
        return QStringLiteral("Fast Forward");
    case UIBarButtonSystemItem::Compose:
        return QStringLiteral("Compose");
    case UIBarButtonSystemItem::Reply:
        return QStringLiteral("Reply");
    case UIBarButtonSystemItem::Organize:
        return QStringLiteral("Organize");
    case UIBarButtonSystemItem::Camera:
        return QStringLiteral("Camera");
    // Items whose title is already a word, such as "Done", are named by that title. A new system
    // item shown as a glyph needs its own case above, or its name would be the glyph itself.
    default:
        return systemTitle(item);
    }
}

} // namespace

// Replaces whatever listener was set before. With a null listener the handler is cleared too, so
// that nothing it captured is kept alive.
void ItemChangeListener::set(const QObject *listener, std::function<void()> handler)
{
    m_listener = listener;
    m_handler = listener ? std::move(handler) : std::function<void()>();
}

void ItemChangeListener::drop(const QObject *listener)
{
    // A bar that lets go late must not cut off its successor: if A was set, then B, a drop from A
    // changes nothing.
    if (m_listener == listener)
        set(nullptr, {});
}

void ItemChangeListener::notify() const
{
    // The QPointer turns null when the listener is destroyed, so a handler that captured a dead
    // bar is not called even if the bar never dropped itself.
    if (m_listener && m_handler)
        m_handler();
}

BarButtonItem::BarButtonItem(const QString &title, UIBarButtonItemStyle style, Action action)
    : m_title(title), m_style(style), m_action(std::move(action))
{
}

// Only Done gets the Done style; the other system items start out Bordered. The m_system flag has
// to be set here, because name() and isSpace() go by m_systemItem only when it is true. In items
// made by the other constructors m_systemItem keeps its default, Done, which means nothing there.
BarButtonItem::BarButtonItem(UIBarButtonSystemItem item, Action action)
    : m_title(systemTitle(item)),
      m_style(item == UIBarButtonSystemItem::Done ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Bordered), m_system(true),
      m_systemItem(item), m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(View *customView) : m_customView(customView) {}

QString BarButtonItem::name() const { return m_system ? systemName(m_systemItem) : m_title; }

BarButtonItem::~BarButtonItem()
{
    // A view that still has a parent widget is left to that parent, which deletes its children;
    // deleting it here as well would take it out of the parent's hands. The QPointer is null if
    // the view has already gone.
    if (m_customView && !m_customView->parentWidget())
        delete m_customView.data();
}

bool BarButtonItem::isSpace() const
{
    return m_system &&
        (m_systemItem == UIBarButtonSystemItem::FlexibleSpace || m_systemItem == UIBarButtonSystemItem::FixedSpace);
}

void BarButtonItem::setTitle(const QString &title)
{
    m_title = title;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void BarButtonItem::setStyle(UIBarButtonItemStyle style)
{
    m_style = style;
    changed();
}

void BarButtonItem::setWidth(float width)
{
    m_width = width;
    changed();
}

void BarButtonItem::trigger()
{
    if (m_enabled && m_action)
        m_action();
}

void NavigationItem::setTitle(const QString &title)
{
    m_title = title;
    changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool)
{
    // The old item is released before the listener is told. If this was its last holder it is
    // destroyed at this point, together with a custom view that has no parent. The animated flag
    // is ignored.
    m_left = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool)
{
    m_right = std::move(item);
    changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItemPtr item)
{
    m_back = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBack = hides;
    changed();
}

} // namespace tw
