#pragma once
// The printer's supplies as one labelled level bar each, with a line that
// says whether the levels were just read or are the last saved ones, and
// when. date null: still reading; empty: no information.
#include "platform/core/Timer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <QDateTime>
#include <QVariantList>

namespace tw {

class SuppliesView : public View {
    Q_OBJECT
public:
    explicit SuppliesView(CGRect frame);

    QVariantList supplies() const { return m_supplies; }
    void setSupplies(const QVariantList &supplies);
    QString date() const { return m_date; }
    void setDate(const QString &date);
    bool isNew() const { return m_isNew; }
    void setIsNew(bool isNew);
    double continuousTime() const { return m_continuousTime; }
    void setContinuousTime(double seconds) { m_continuousTime = seconds; }
    bool enableTouch() const { return m_enableTouch; }
    void setEnableTouch(bool enable) { m_enableTouch = enable; }
    CGPoint offset() const { return m_offset; }
    void setOffset(CGPoint offset);
    ActivityIndicatorView *activityIndicator() const { return m_indicator; }

    // Fades the view out over 0.5 s and removes it; once.
    void endView();
    bool isEnding() const { return m_ending; }

    // "Supplies Level Date" as the edit screen writes it: full date, short time.
    static QString dateText(const QDateTime &when);

    void drawRect(CGContext &ctx, CGRect rect) override;

protected:
    void touchesBegan(const TouchSet &touches) override;
    // Escape and Return close the view as a touch does, where a touch closes it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void drawSupplies(CGContext &ctx);

    QVariantList m_supplies;
    QString m_date;
    bool m_isNew = false;
    double m_continuousTime = 0;
    bool m_enableTouch = true;
    CGPoint m_offset = CGPointZero;
    bool m_ending = false;
    ActivityIndicatorView *m_indicator;
    std::shared_ptr<Timer> m_closeTimer;
};

// Hosts a SuppliesView in a form sheet on pad.
class SuppliesViewController : public ViewController {
    Q_OBJECT
public:
    explicit SuppliesViewController(SuppliesView *view);
    SuppliesView *suppliesView() const { return m_suppliesView; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    // The levels are only shown: Escape closes them as Done does.
    bool escapeKeyPressed() override { return returnKeyPressed(); }

    // Shows a supplies view still reading: on pad a form sheet in a
    // navigation controller with a Done button, presented by presenter; on
    // phone over the whole window, fading in. The view, to fill in later;
    // null when the presenter already shows another screen.
    static SuppliesView *present(ViewController &presenter);

protected:
    void loadView() override;

private:
    SuppliesView *m_suppliesView;
};

} // namespace tw
