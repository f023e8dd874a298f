#pragma once
// The printer setup screens in a test window, with their own settings file.
#include "platform/ui/UiTestSupport.h"
#include "support/ClickDriver.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "printdialog/PrinterInfoViewController.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterStore.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace tw::test {

struct SetupScreens {
    explicit SetupScreens(UIUserInterfaceIdiom idiom) : ui(idiom) {}

    // The root screen, shown with its appearance calls.
    void show(ViewControllerPtr root)
    {
        ui.window->setRootViewController(std::move(root));
        ui.window->makeKeyAndVisible();
        ui.settle();
    }
    // A navigation stack of a home screen, shown in the window.
    std::shared_ptr<NavigationController> showNavigation()
    {
        nav = std::make_shared<NavigationController>(ui.screen("home"));
        show(nav);
        return nav;
    }
    std::shared_ptr<PrinterInfoViewController> pushForm(const QVariantMap &record = {}, const SnmpOptions &snmp = {})
    {
        auto form = std::make_shared<PrinterInfoViewController>(defaults);
        form->queries().setSnmpOptions(snmp);
        form->setPrinterDic(record);
        form->setPrintersIndex(store.indexOfHostName(record.value(PrinterKey::HostName).toString()));
        nav->pushViewController(form, false);
        ui.settle();
        return form;
    }
    // Waits for the form's printer question to be answered.
    static bool answered(PrinterInfoViewController &form)
    {
        return QTest::qWaitFor([&] { return !form.isQuerying(); }, workWaitMs());
    }
    static void type(TextField *field, const QString &text)
    {
        field->becomeFirstResponder();
        QTest::keyClicks(field->lineEdit(), text);
    }
    static void click(Control *control) { QTest::mouseClick(control, Qt::LeftButton); }
    // The alert on show, or null.
    static AlertView *shownAlert()
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    static void answer(AlertView *alert, int index)
    {
        QTest::mouseClick(alert->buttonAtIndex(index), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    UiFixture ui;
    ClickDriver person{&ui.clock.clock()};
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("tidewren.plist")};
    PrinterStore store{defaults};
    std::shared_ptr<NavigationController> nav;
};

} // namespace tw::test
