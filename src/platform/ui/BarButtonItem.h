#pragma once
// Bar button items and the navigation item a controller shows in its
// navigation bar. The bar that shows an item is told of every change, for
// as long as the bar lives: an item (held by its screen) may outlive the
// bar. An item owns its custom view: a bar shows it but hands it back when
// the bar goes or stops showing the item, so the view lives as long as its
// item.
#include "platform/ui/View.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace tw {

// Whom an item tells of its changes: one listener at a time, heard only
// while it lives.
class ItemChangeListener {
public:
    void set(const QObject *listener, std::function<void()> handler);
    // Forgets the listener, when it is the one set.
    void drop(const QObject *listener);
    void notify() const;

private:
    QPointer<const QObject> m_listener;
    std::function<void()> m_handler;
};

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class UIBarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
};

class BarButtonItem {
public:
    using Action = std::function<void()>;

    BarButtonItem(const QString &title, UIBarButtonItemStyle style, Action action);
    BarButtonItem(UIBarButtonSystemItem item, Action action);
    explicit BarButtonItem(View *customView);
    ~BarButtonItem();
    BarButtonItem(const BarButtonItem &) = delete;
    BarButtonItem &operator=(const BarButtonItem &) = delete;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // What the item does in words: its title, or for a system item shown as
    // a glyph the glyph's name ("Add" for "+"), its tool tip.
    QString name() const;
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    UIBarButtonItemStyle style() const { return m_style; }
    void setStyle(UIBarButtonItemStyle style);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    float width() const { return m_width; } // fixed spaces
    void setWidth(float width);
    bool isSystemItem() const { return m_system; }
    UIBarButtonSystemItem systemItem() const { return m_systemItem; }
    bool isSpace() const;
    View *customView() const { return m_customView; }
    void setAction(Action action) { m_action = std::move(action); }

    // What a tap does: the action, when the item is enabled.
    void trigger();
    // The bar showing the item listens here, while it lives.
    void setChangeHandler(const QObject *bar, std::function<void()> handler) { m_changed.set(bar, std::move(handler)); }
    void dropChangeHandler(const QObject *bar) { m_changed.drop(bar); }

private:
    void changed() { m_changed.notify(); }

    QString m_title;
    UIBarButtonItemStyle m_style = UIBarButtonItemStyle::Plain;
    bool m_system = false;
    UIBarButtonSystemItem m_systemItem = UIBarButtonSystemItem::Done;
    bool m_enabled = true;
    int m_tag = 0;
    float m_width = 0;
    QPointer<View> m_customView;
    Action m_action;
    ItemChangeListener m_changed;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

class NavigationItem {
public:
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    BarButtonItemPtr leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    // The back button shown on the next screen; nullptr: one titled with this title.
    BarButtonItemPtr backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(BarButtonItemPtr item);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides, bool animated = false);
    View *titleView() const { return m_titleView; }

    // The navigation controller showing the item listens here, while it lives.
    void setChangeHandler(const QObject *controller, std::function<void()> handler)
    {
        m_changed.set(controller, std::move(handler));
    }
    void dropChangeHandler(const QObject *controller) { m_changed.drop(controller); }

private:
    void changed() { m_changed.notify(); }

    QString m_title;
    BarButtonItemPtr m_left, m_right, m_back;
    bool m_hidesBack = false;
    View *m_titleView = nullptr;
    ItemChangeListener m_changed;
};

} // namespace tw
