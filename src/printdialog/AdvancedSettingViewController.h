#pragma once
// The edit screen's advanced settings: for LPR the queue and user names, for
// raw TCP the port, picked digit by digit within 9000-9999. Done posts
// TidewrenAdvancedDone (sender: this screen), after which the edit screen
// reads the values back. Queue and user must be printable ASCII without
// blanks (at most 255 and 31 bytes); Done refuses others with a message and
// keeps the text.
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace tw {

class AdvancedSettingViewController : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
    Q_OBJECT
public:
    AdvancedSettingViewController() = default;

    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    int port9100Number() const { return m_port9100Number; }
    void setPort9100Number(int number);
    bool lprZeroLength() const { return m_lprZeroLength; }
    void setLprZeroLength(bool on) { m_lprZeroLength = on; }
    QString queueName() const { return m_queueName; }
    void setQueueName(const QString &name) { m_queueName = name; }
    QString lprUserID() const { return m_lprUserID; }
    void setLprUserID(const QString &user) { m_lprUserID = user; }

    TextField *queueNameField() const { return m_queueNameField; }
    TextField *lprUserIDField() const { return m_lprUserIDField; }
    TextField *portField() const { return m_portField; }
    PickerView *picker() const { return m_picker; }

    void doneAction();

    int numberOfComponentsInPickerView(PickerView *) override { return 3; }
    int numberOfRowsInComponent(PickerView *, int) override { return 10; }
    float widthForComponent(PickerView *, int) override { return 65; }
    QString titleForRow(PickerView *, int row, int) override { return QString::number(row); }
    void didSelectRow(PickerView *, int row, int component) override;

protected:
    void loadView() override;

private:
    void loadPortPanel(View *view);
    void loadLprPanel(View *view);

    int m_port = 0;
    int m_port9100Number = 9100;
    bool m_lprZeroLength = false;
    QString m_queueName, m_lprUserID;
    TextField *m_queueNameField = nullptr;
    TextField *m_lprUserIDField = nullptr;
    TextField *m_portField = nullptr;
    PickerView *m_picker = nullptr;
};

} // namespace tw
