#pragma once
// A stack of screens under a navigation bar (title, back button, left and
// right items) with an optional toolbar at the bottom. Element 0 is the root
// screen. Every pop, from the back button or from code, first asks
// shouldPopItem() with the navigation item about to leave: a subclass sees
// the pop before it happens and may refuse it. A pop gives the keyboard
// focus back to the control that had it when the screen it shows again was
// covered (before that screen's viewDidAppear, which may choose otherwise).
#include "platform/ui/ViewController.h"

#include <QList>

class QAbstractButton;
class QHBoxLayout;

namespace tw {

class Label;

enum class UIBarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

// A row of bar button items; a flexible space takes what is left. An item
// turned on or off keeps its button, which follows it; any other change of
// an item makes the row's buttons anew.
class Toolbar : public View {
    Q_OBJECT
public:
    explicit Toolbar(CGRect frame = CGRectZero);
    ~Toolbar() override;
    QList<BarButtonItemPtr> items() const { return m_items; }
    void setItems(const QList<BarButtonItemPtr> &items, bool animated = false);
    UIBarStyle barStyle() const { return m_style; }
    void setBarStyle(UIBarStyle style);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &tint);
    // The button showing the item (for tests and the gallery); null for spaces.
    QAbstractButton *buttonForItem(const BarButtonItem *item) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void rebuild();
    // Called when the items' buttons have been made anew.
    virtual void itemsRebuilt() {}
    QHBoxLayout *m_layout;

private:
    void giveBack(View *custom);
    void itemChanged(const BarButtonItem *item);

    QList<BarButtonItemPtr> m_items;
    UIBarStyle m_style = UIBarStyle::Default;
    QColor m_tint;
};

class NavigationController;

class NavigationBar : public Toolbar {
    Q_OBJECT
public:
    explicit NavigationBar(NavigationController *controller);
    // Shows the top screen's item, with a back button titled after the one below.
    void showItems(NavigationItem *top, NavigationItem *below);
    // The button showing the back item now: the bar makes its buttons anew
    // whenever one of its items changes.
    QAbstractButton *backButton() const { return m_backItem ? buttonForItem(m_backItem.get()) : nullptr; }
    // The top screen's title, whole, while the bar shows it (even cut short).
    QString titleText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void itemsRebuilt() override;

private:
    static constexpr float kTitlePixels = 20;
    // The back button's title where the screen below has none, or where its
    // own would leave the title too little room.
    static constexpr const char *kShortBackTitle = "Back";
    static QString backButtonTitle(const QString &title);
    // The left and right edges of the room between the bar's left and right items.
    QPair<int, int> roomBetweenItems() const;
    // Gives the back button the title below, or the short one where that
    // leaves the title too little room (less than kLeastTitleRoom, or less
    // than it needs at the least size); true when the buttons were made anew.
    bool showBackTitleThatLeavesRoom();
    // Cuts the widest button short where the items leave the title less
    // than a few letters' room even beside the short back title.
    void keepLeastTitleRoom();
    static constexpr int kLeastTitleRoom = 60;
    // Places the title in the room between the bar's left and right items.
    void placeTitle();

    NavigationController *m_controller;
    BarButtonItemPtr m_backItem;
    QString m_backTitle; // the screen's below, whole
    int m_shortBackWidth = 0; // the bar's width when the back button took the short title
    QString m_fullTitle; // the top screen's, whole; the label may show it cut
    Label *m_title = nullptr;
    bool m_itemCut = false; // a button shows its title cut short
};

class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewControllerPtr root = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewControllerPtr controller, bool animated);
    ViewControllerPtr popViewControllerAnimated(bool animated);
    QList<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
    QList<ViewControllerPtr> popToViewController(ViewController *controller, bool animated);
    const QList<ViewControllerPtr> &viewControllers() const { return m_stack; }
    void setViewControllers(const QList<ViewControllerPtr> &controllers, bool animated = false);
    ViewController *topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.last().get(); }
    ViewController *visibleViewController() const;

    NavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    Toolbar *toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // Shows the top screen's navigation item and toolbar items again.
    void updateBars();

    QList<ViewController *> childViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    // The top screen's answer; else back, as the back button does, when one is shown.
    bool escapeKeyPressed() override;

    static constexpr float kBarHeight = 44;

protected:
    // Asked before every pop with the item of the screen that would leave.
    virtual bool shouldPopItem(NavigationItem &item);
    void loadView() override;
    QList<ViewController *> visibleChildren() const override;

private:
    friend class NavigationBar;
    void backTapped();
    bool allowPop();
    QList<ViewControllerPtr> popTo(int index, bool animated);
    void showScreens(ViewControllerPtr leaving, ViewControllerPtr arriving, bool forward, bool animated,
                     std::function<void()> after = {});
    void adopt(const ViewControllerPtr &controller);
    // Lets go of a screen that left the stack, unless another controller holds it now.
    void release(const ViewControllerPtr &controller);
    void layoutBars();

    QList<ViewControllerPtr> m_stack;
    View *m_content = nullptr;
    NavigationBar *m_bar = nullptr;
    Toolbar *m_toolbar = nullptr;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
};

} // namespace tw
