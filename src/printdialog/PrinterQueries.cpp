/*
 * Runs one printer question at a time on the global thread pool and brings its answer back to the
 * main thread. Both public questions go through ask(), which cancels the previous question, copies
 * the settings and starts the worker. Two things tie an answer to its question: the m_answers
 * object, whose destruction discards the delivery, and the m_dropped flag, which the worker's SNMP
 * options poll.
 */
#include "printdialog/PrinterQueries.h"

#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/query/oKarunInformation.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ThreadCheck.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <mutex>

namespace tw {

// The mutex guards both settings; callers copy them out under the lock and use the copies after
// releasing it.
struct PrinterQueries::State {
    mutable std::mutex mutex;
    SnmpOptions snmp;
    PrinterQueries::SuppliesReader suppliesReader;
};

namespace {

QString resolvedAddress(const PrinterTarget &target)
{
    if (target.service.isEmpty())
        return target.address;
    oKarunDiscoverPrinter discover;
    int port = 0;
    return discover.printerAddress(target.service, &port);
}

} // namespace

PrinterQueries::PrinterQueries() : m_state(std::make_shared<State>())
{
    // m_quitWatch is the connection's context, so the connection ends with this object and the
    // lambda is not called on a destroyed one.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &m_quitWatch, [this] { cancel(); });
}

PrinterQueries::~PrinterQueries() { cancel(); }

void PrinterQueries::setSnmpOptions(const SnmpOptions &options)
{
    std::lock_guard lock(m_state->mutex);
    m_state->snmp = options;
}

SnmpOptions PrinterQueries::snmpOptions() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->snmp;
}

void PrinterQueries::setSuppliesReader(SuppliesReader reader)
{
    std::lock_guard lock(m_state->mutex);
    m_state->suppliesReader = std::move(reader);
}

bool PrinterQueries::isBusy() const { return m_busy; }

void PrinterQueries::cancel()
{
    TW_ASSERT_MAIN_THREAD();
    // Destroying the old context discards an answer already queued for it and also cuts any
    // connection made by cancelWith().
    m_answers = std::make_unique<QObject>();
    m_busy = false;
    // The running worker shares the old flag, so it is set first and then replaced. Reusing one
    // flag would either cancel the next question or revive the old one when cleared.
    m_dropped->store(true);
    m_dropped = std::make_shared<std::atomic<bool>>(false);
}

// Call this after asking: ask() begins with cancel(), which would remove a connection made
// earlier.
void PrinterQueries::cancelWith(QObject *owner)
{
    if (owner)
        QObject::connect(owner, &QObject::destroyed, m_answers.get(), [this] { cancel(); });
}

template <typename Result>
void PrinterQueries::ask(std::function<Result(const SnmpOptions &)> work, std::function<void(const Result &)> done)
{
    TW_ASSERT_MAIN_THREAD();
    cancel();
    m_busy = true;
    // Taken after cancel(), so it points to the new context. It becomes null if that context is
    // destroyed while the worker runs.
    const QPointer<QObject> answers = m_answers.get();
    SnmpOptions snmp = snmpOptions();
    snmp.cancelled = [dropped = m_dropped] { return dropped->load(); };
    QThreadPool::globalInstance()->start([this, work = std::move(work), done = std::move(done), answers, snmp] {
        Result result = work(snmp);
        dispatchToMain(answers, [this, result = std::move(result), done] {
            // Cleared before done() runs, so a callback that asks the next question leaves the
            // object busy with that one.
            m_busy = false;
            done(result);
        });
    });
}

void PrinterQueries::printerInformation(const PrinterTarget &target, std::function<void(const PrinterAnswer &)> done)
{
    ask<PrinterAnswer>(
        [target](const SnmpOptions &snmp) {
            PrinterAnswer answer;
            if (target.service.isEmpty()) {
                answer.information = oKarunInformation::printerInformation(target.address, snmp, &answer.answered);
            } else {
                oKarunDiscoverPrinter discover;
                answer.information = discover.printerInformation(target.service, snmp, &answer.answered);
            }
            return answer;
        },
        std::move(done));
}

void PrinterQueries::printerSupplies(const PrinterTarget &target, std::function<void(const QVariantList &)> done)
{
    // Copied on the calling thread, so replacing the reader later does not affect a question
    // already started.
    SuppliesReader reader;
    {
        std::lock_guard lock(m_state->mutex);
        reader = m_state->suppliesReader;
    }
    ask<QVariantList>(
        [target, reader](const SnmpOptions &snmp) {
            if (reader)
                return reader(target);
            const QString address = resolvedAddress(target);
            return address.isEmpty() ? QVariantList() : oKarunInformation::printerSupplies(address, {}, snmp);
        },
        std::move(done));
}

} // namespace tw
