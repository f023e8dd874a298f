#pragma once
// A row of the header list: subject, sender (or first recipient) and date.
// Selected, all three read white; else subject and sender black, date gray.
#include "platform/ui/TableView.h"

namespace tw {

class Label;

class MailHeaderCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("MailHeaderCell");

    MailHeaderCell();

    Label *titleLabel() const { return m_titleLabel; }
    Label *senderLabel() const { return m_senderLabel; }
    Label *dateLabel() const { return m_dateLabel; }

    void layoutSubviews() override;

private:
    Label *m_titleLabel;
    Label *m_senderLabel;
    Label *m_dateLabel;
};

} // namespace tw
