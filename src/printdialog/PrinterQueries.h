#pragma once
// Asks a printer what it is and how full its supplies are, on a worker
// thread, and hands the answer to the main thread. The worker gets copies
// of what it needs; an answer arrives only while this object lives and only
// for the latest question asked of it (a new question supersedes the one
// still running, whose answer is dropped). A question whose answer is
// dropped (superseded, cancelled, this object gone, the application
// quitting) also stops asking the printer at its next wait, so that no
// one, the application's end included, waits for a printer that is silent.
#include "engine/query/Snmp.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

namespace tw {

// A printer by typed address, or by its Bonjour service when service is not empty.
struct PrinterTarget {
    QString address;
    QVariantMap service;
};

struct PrinterAnswer {
    QVariantMap information; // keys "oKarun Information ..."
    // The printer described itself: a silent printer's dictionary of KindUnknown is no answer.
    bool answered = false;
};

class PrinterQueries {
public:
    PrinterQueries();
    ~PrinterQueries();
    PrinterQueries(const PrinterQueries &) = delete;
    PrinterQueries &operator=(const PrinterQueries &) = delete;

    // How the printer is reached over SNMP (tests point it at their agent).
    void setSnmpOptions(const SnmpOptions &options);
    SnmpOptions snmpOptions() const;

    // Reads supplies with reader instead of asking the printer (stand-ins
    // for a printer in tests and the gallery); the reader runs on the worker.
    using SuppliesReader = std::function<QVariantList(const PrinterTarget &)>;
    void setSuppliesReader(SuppliesReader reader);

    void printerInformation(const PrinterTarget &target, std::function<void(const PrinterAnswer &)> done);
    // The supplies list; empty when the printer gives none.
    void printerSupplies(const PrinterTarget &target, std::function<void(const QVariantList &)> done);

    // Whether a question is waiting for its answer.
    bool isBusy() const;
    // Drops the answer of the question running, if any, and stops it.
    void cancel();
    // Cancels the question running once owner is destroyed (the screen
    // that shows its answer), unless another question came first.
    void cancelWith(QObject *owner);

private:
    struct State;
    template <typename Result>
    void ask(std::function<Result(const SnmpOptions &)> work, std::function<void(const Result &)> done);

    std::shared_ptr<State> m_state;
    bool m_busy = false;
    // The context of the answers still to come: cancel() replaces it.
    std::unique_ptr<QObject> m_answers = std::make_unique<QObject>();
    // Set once the answer of the question running is no longer wanted.
    std::shared_ptr<std::atomic<bool>> m_dropped = std::make_shared<std::atomic<bool>>(false);
    QObject m_quitWatch; // the application's quitting cancels while this object lives
};

} // namespace tw
