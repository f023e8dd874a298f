#pragma once
// A sheet of choices: on phone it rises from the bottom of the window over a
// dimmed screen, with the cancel button last; on pad it stands beside the
// rectangle it was shown from, without a cancel button, and a click outside
// answers with the cancel index. Button indexes: the destructive button
// first, then the others, then the cancel button. show…() returns at once;
// the delegate hears the index, then the sheet goes.
#include "platform/ui/View.h"

#include <QPointer>
#include <QStringList>

class QAbstractButton;

namespace tw {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet *, int) {}
    virtual void willDismissWithButtonIndex(ActionSheet *, int) {}
    virtual void didDismissWithButtonIndex(ActionSheet *, int) {}
};

class ActionSheet : public QObject {
    Q_OBJECT
public:
    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});
    ~ActionSheet() override;

    QString title() const { return m_title; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int numberOfButtons() const { return int(m_buttons.size()); }
    QString buttonTitleAtIndex(int index) const { return m_buttons.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    bool isVisible() const { return m_overlay != nullptr; }

    // On phone these all show the sheet at the bottom of the window.
    void showInView(View *view);
    void showFromRect(CGRect rect, View *view, bool animated);
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The sheet deletes itself once it has been answered.

    // The button showing index, null when it is not shown (tests).
    QAbstractButton *buttonAtIndex(int index) const;

private:
    void show(std::optional<CGRect> anchor);
    void answer(int index, bool clicked);

    QString m_title;
    ActionSheetDelegate *m_delegate;
    QStringList m_buttons;
    int m_cancelIndex = -1, m_destructiveIndex = -1;
    int m_tag = 0;
    QPointer<View> m_overlay;
    QList<QPointer<QAbstractButton>> m_buttonWidgets;
};

} // namespace tw
