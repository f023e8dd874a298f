#pragma once
// A page that says why it shows nothing (or what went wrong) and what a
// person can do: a headline, an optional line under it and an optional
// button, as one block centred in the pane, laid out again whenever the
// pane's size changes. It is laid over the empty page, on purpose.
#include "platform/ui/View.h"

#include <functional>

namespace tw {

class Button;
class Label;

class MessagePane : public View {
    Q_OBJECT
public:
    MessagePane(CGRect frame, const QString &headline, const QString &detail = QString());

    // Shows a button under the lines in place of one shown before (none for an
    // empty title); action runs on each click.
    void setButton(const QString &title, std::function<void()> action);
    Label *headlineLabel() const { return m_headline; }
    Label *detailLabel() const { return m_detail; }
    Button *button() const { return m_button; }

    void layoutSubviews() override;

private:
    Label *m_headline;
    Label *m_detail;
    Button *m_button = nullptr;
};

} // namespace tw
