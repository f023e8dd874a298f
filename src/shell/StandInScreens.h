#pragma once
// Screens of sources that are not built yet (contacts, camera, browser,
// mail, storage, documents, settings, file viewer):
// each is a plain screen that names the source and what it was given, so the
// home menu's flows run end to end. The print entries that these sources
// call are built on the home menu; each stand-in goes once its source lands.
#include "platform/ui/ViewController.h"

namespace tw {

class StandInViewController : public ViewController {
    Q_OBJECT
public:
    // The source's entry name (its title key) and a line about its content.
    StandInViewController(const QString &source, const QString &detail = {});
    QString source() const { return m_source; }
    QString detail() const { return m_detail; }

protected:
    void loadView() override;

private:
    QString m_source, m_detail;
};

} // namespace tw
