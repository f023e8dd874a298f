/*
 * Edits either the port 9100 number or the LPR queue and user, on a panel chosen by m_port when
 * the view loads. Picker turns change the number at once, while the LPR texts are taken over only
 * when doneAction finds them valid. The result stays in this object, and a notification that
 * carries it as sender tells the listeners to collect it.
 */
#include "printdialog/AdvancedSettingViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "printdialog/FormControls.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterSetupNotifications.h"

namespace tw {

// The number passes through storedPort9100 first, and the field and the picker both start from
// that result.
void AdvancedSettingViewController::setPort9100Number(int number) { m_port9100Number = storedPort9100(number); }

void AdvancedSettingViewController::loadView()
{
    View *view = loadFormView(*this, [this] { doneAction(); });
    // The panel is built once, so m_port has to be set before the view is first asked for.
    if (m_port != PortLpr)
        loadPortPanel(view);
    else
        loadLprPanel(view);
}

void AdvancedSettingViewController::loadPortPanel(View *view)
{
    setTitle(localizedString("Port9100 Setting"));
    view->addSubview(newFormLabel("Port number:", CGRectMake(17, 23, 125, 28)));
    m_portField = newFormField(CGRectMake(150, 23, 150, 31), false);
    m_portField->setText(QString::number(m_port9100Number));
    view->addSubview(m_portField);
    m_picker = addFootPicker(view, this);
    // Each of the three wheels starts at its own digit of the number.
    for (int component = 0; component < 3; ++component)
        m_picker->selectRow(portDigit(m_port9100Number, component), component);
}

void AdvancedSettingViewController::loadLprPanel(View *view)
{
    setTitle(localizedString("LPR Setting"));
    view->addSubview(newFormLabel("Queue Name:", CGRectMake(17, 23, 95, 28)));
    m_queueNameField = newFormField(CGRectMake(120, 23, 180, 31), true);
    m_queueNameField->setText(m_queueName);
    view->addSubview(m_queueNameField);
    view->addSubview(newFormLabel("LPR User ID:", CGRectMake(17, 63, 95, 28)));
    m_lprUserIDField = newFormField(CGRectMake(120, 63, 180, 31), true);
    m_lprUserIDField->setText(m_lprUserID);
    view->addSubview(m_lprUserIDField);
    m_queueNameField->becomeFirstResponder();
}

void AdvancedSettingViewController::didSelectRow(PickerView *, int row, int component)
{
    // Only the turned wheel's digit is replaced. The field is then rewritten from the number; its
    // text is never read back.
    m_port9100Number = portWithDigit(m_port9100Number, component, row);
    m_portField->setText(QString::number(m_port9100Number));
}

void AdvancedSettingViewController::doneAction()
{
    // Only the LPR panel creates this field, so it tells which panel is up.
    if (m_queueNameField) {
        const QString queue = m_queueNameField->text();
        const QString user = m_lprUserIDField->text();
        if (!isValidQueueName(queue) || !isValidLprUser(user)) {
            (new AlertView(localizedString("PrinterInfo_Invalid LPR setting"),
                           localizedString("PrinterInfo_Invalid LPR setting message"), nullptr, localizedString("OK")))
                ->show();
            // Leaves before anything is stored or posted: one bad entry keeps both old values, and
            // the screen stays open with the typed text.
            return;
        }
        m_queueName = queue;
        m_lprUserID = user;
    }
    // Posted after the values are stored, so that a listener reading them from the sender gets the
    // new ones.
    NotificationCenter::defaultCenter().post(TidewrenAdvancedDone, this);
    if (!Device::isPad())
        dismissViewControllerAnimated(true);
}

} // namespace tw
