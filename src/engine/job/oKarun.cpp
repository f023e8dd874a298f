/*
 * Claims a process-wide flag for one print job, runs the job on a new thread and reports its
 * result code by a posted notification. doPrint fills the job's members before the thread starts;
 * printTask then calls doPrintSub, which checks the request, finds the printer, builds a transport
 * and an encoder on top of it, connects, and draws the pages through printPages and printCopy. The
 * current encoder and transport are shared under m_currentMutex, so that printCancel and
 * jobProgress can reach them from another thread. finishJob takes them down again, the encoder
 * before the transport.
 */
#include "engine/job/oKarun.h"
#include "engine/job/EngineLogging.h"

#include "engine/job/PrinterKind.h"
#include "engine/transport/Lpr.h"

#include "platform/core/MemoryShort.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Values.h"

#include <new>
#include <system_error>

namespace tw {

namespace {

// At most one job runs in the process.
std::atomic<bool> g_jobRunning{false};

} // namespace

// Where the job goes: filled by findAddress, copied into the transport by makeTransport. For a
// printer given by address, rp stays empty, and queueName and lprUser are filled only when the job
// goes to port 515.
struct oKarun::Address {
    QString address;
    int port = 515;
    QString rp;
    QString queueName;
    QString lprUser;
};

oKarun::oKarun() : m_factory(std::make_shared<PrintFactory>()) {}

oKarun::~oKarun()
{
    printCancel();
    // The completion is posted on the job's thread, so a handler that destroys this object gets
    // here on that very thread. A thread cannot join itself, hence the detach; printTask touches
    // no member after its post.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool oKarun::isPrinting() { return g_jobRunning.load(); }

int oKarun::defaultResolution(int kind)
{
    const PrinterKindRow *row = printerKindRow(kind);
    return row ? row->jobResolution : 300;
}

bool oKarun::doPrint(const QVariantMap &params, oKarunDraw *target, DrawCallback callback)
{
    if (!target)
        return false;
    // Test and claim are one atomic step, so two callers cannot both start a job. The page source
    // is checked first because a refusal after the claim would have to give the flag back.
    bool idle = false;
    if (!g_jobRunning.compare_exchange_strong(idle, true))
        return false;
    // The previous job's thread has finished its work; it may still be posting.
    if (m_thread.joinable()) {
        // printTask clears the flag before it posts, so a completion handler may start the next
        // job from the old job's thread. That thread is detached; from another thread the join
        // waits until the post is over.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    setPageProgress(-1.0f);
    m_params = params;
    m_target = target;
    m_callback = std::move(callback);
    // Cleared here rather than on the job's thread, so that a cancel request
    // right after this call is never lost.
    m_cancel.store(false);
    try {
        m_thread = std::thread([this] { printTask(); });
    } catch (const std::system_error &) {
        // No thread to be had (no memory for its stack): the job fails as
        // one that ran short of memory, and its completion is posted all
        // the same.
        noteMemoryShort(QStringLiteral("starting the job's thread"));
        // This completion is posted on the caller's thread, before doPrint returns. The answer is
        // still true, because the result comes by the notification as for a job that ran.
        failJob(PrintResult::OutOfMemory, QStringLiteral("memory ran short starting the job's thread"));
        g_jobRunning.store(false);
        NotificationCenter::defaultCenter().post(oKarunCompleteNotification, this, QVariant(int(PrintResult::OutOfMemory)));
    }
    return true;
}

// The thread's outermost function: an exception that left it would end the process, so memory and
// thread shortages become result codes here. The flag is cleared before the post so that a handler
// can call doPrint at once.
void oKarun::printTask()
{
    int result = 0;
    try {
        result = doPrintSub();
    } catch (const std::bad_alloc &) {
        // Outside the pages (the encoder's set-up, the connection's buffers).
        noteMemoryShort(QStringLiteral("starting the job"));
        result = failJob(PrintResult::OutOfMemory, QStringLiteral("memory ran short starting the job"));
    } catch (const std::system_error &) {
        noteMemoryShort(QStringLiteral("starting a thread of the job"));
        result = failJob(PrintResult::OutOfMemory, QStringLiteral("memory ran short starting a thread of the job"));
    }
    g_jobRunning.store(false);
    NotificationCenter::defaultCenter().post(oKarunCompleteNotification, this, QVariant(result));
}

float oKarun::jobProgress() const
{
    // The lock keeps finishJob from releasing the encoder while its progress is being read.
    std::lock_guard lock(m_currentMutex);
    return m_encoder ? m_encoder->progress() : -1.0f;
}

void oKarun::printCancel()
{
    {
        // Either pointer may be null: both are set only once the encoder exists, and finishJob
        // drops the encoder before the epilogue but the transport after it. A cancel during the
        // epilogue therefore still reaches the transport.
        std::lock_guard lock(m_currentMutex);
        if (m_transport)
            m_transport->setPrintCancel(true);
        if (m_encoder) {
            m_encoder->setPrintCancel(true);
            if (m_encoderOwnsConnection.load())
                m_encoder->setCancel();
        }
    }
    // Kept apart from the flags of the encoder and transport, so a cancel that comes before they
    // exist is remembered. findAddress, doPrintSub and printCopy look at it between their steps.
    m_cancel.store(true);
}

QString oKarun::failureReason() const
{
    std::lock_guard lock(m_currentMutex);
    return m_failure;
}

// A cancel replaces the step's words altogether. Otherwise the transport's reason follows a colon:
// step "ending the job" and reason "timed out" give "ending the job: timed out". The result is
// handed back so that callers can store and report a failure in one statement.
int oKarun::failJob(int result, const QString &step, const Sender *transport)
{
    QString reason = step;
    if (result == PrintResult::Cancelled)
        reason = QStringLiteral("cancelled");
    else if (transport && !transport->failureReason().isEmpty())
        reason += QStringLiteral(": ") + transport->failureReason();
    qCWarning(lcEngine, "Job failed (%d): %s", result, qUtf8Printable(reason));
    std::lock_guard lock(m_currentMutex);
    m_failure = reason;
    return result;
}

// The page number runs on over the copies: in a job of 2 copies of 3 pages, the second copy's
// first page is called page 4.
QString oKarun::pageFailure(int result) const
{
    const QString page = QStringLiteral("page ") + QString::number(printPageNumber());
    switch (result) {
    case PrintResult::CommunicationError:
        // The number is still 0 only when the first copy's printerBeginJob failed, since printCopy
        // raises it after that call.
        return printPageNumber() == 0 ? QStringLiteral("starting the copy") : QStringLiteral("sending ") + page;
    case PrintResult::OutOfMemory:
        return page + QStringLiteral(": memory ran short for its bands");
    case PrintResult::PrinterStopped:
        return QStringLiteral("checking the printer's state");
    case PrintResult::PageNotWhole:
        return page + QStringLiteral(" shows a picture that does not decode whole (cut short or corrupt)");
    case PrintResult::NothingDrawn:
        return page + QStringLiteral(" has nothing to print on it");
    default:
        return page + QStringLiteral(" failed");
    }
}

static QString noEncoderReason(const PrinterKindRow *row, int kind, const QString &encoderName)
{
    if (!row)
        return QStringLiteral("cannot print to a printer of kind %1: no printer language has that kind").arg(kind);
    return QStringLiteral("cannot print to a printer of kind %1 (%2): its encoder %3 is not available")
        .arg(kind)
        .arg(QLatin1StringView(row->languageName), encoderName);
}

int oKarun::doPrintSub()
{
    {
        std::lock_guard lock(m_currentMutex);
        m_failure.clear();
    }
    int kind = intForKey(m_params, oKarunKey::PrinterKind);
    if (kind == KindUnknown)
        kind = KindPostScript;
    const PrinterKindRow *row = printerKindRow(kind);
    // Stored before the encoder is made current, because printCancel reads it to decide whether
    // the encoder's own connection must be cancelled too.
    m_encoderOwnsConnection.store(row && row->transport == TransportRule::EncoderOwnsConnection);
    // 0 passes, as it means that the job gives no resolution and configureEncoder fills in the
    // kind's. 2400 passes as well; 2401 and -1 fail.
    if (const int resolution = intForKey(m_params, oKarunKey::Resolution); resolution < 0 || resolution > MaxResolution) {
        finishJob(nullptr);
        return failJob(
            PrintResult::OutOfMemory,
            QStringLiteral("cannot print at %1 dpi: a page is rendered at %2 dpi at most").arg(resolution).arg(MaxResolution));
    }

    // A page source without a page prints nothing: no printer is asked at all.
    if (m_target->pageNumber() == 0) {
        finishJob(nullptr);
        return failJob(PrintResult::NothingDrawn, QStringLiteral("there is no page to print"));
    }

    Address address;
    int result = 0;
    if (!findAddress(address, result)) {
        finishJob(nullptr);
        return failJob(result, QStringLiteral("no printer answers to the service name \"") + serviceName() + QLatin1Char('"'));
    }

    // The transport comes first because the encoder is made with a bare pointer to it. The
    // transport must therefore outlive the encoder.
    auto transport = makeTransport(kind, address);
    if (!transport) {
        finishJob(nullptr);
        return failJob(PrintResult::Unreachable, QStringLiteral("no transport reaches port ") + QString::number(address.port));
    }
    const QString encoderName = encoderClassName(kind, boolForKey(m_params, oKarunKey::Color));
    auto encoder = m_factory->makeEncoder(encoderName, transport.get());
    if (!encoder) {
        // No encoder for the kind: the job fails before connecting rather than
        // report as printed a job that sent nothing.
        finishJob(nullptr);
        return failJob(PrintResult::CommunicationError, noEncoderReason(row, kind, encoderName));
    }
    qCInfo(lcEngine, "Job: kind %d (%s) to %s", kind, row ? row->languageName : "", qUtf8Printable(destinationOf(*transport)));
    {
        // From here on printCancel and jobProgress reach this job's encoder and transport.
        std::lock_guard lock(m_currentMutex);
        m_encoder = encoder;
        m_transport = transport;
    }
    // A cancel that came just before this is wiped from these two flags but stays in m_cancel,
    // which is looked at again once the prologue is done.
    transport->setPrintCancel(false);
    encoder->setPrintCancel(false);
    configureEncoder(*encoder, kind);

    if (!transport->open()) {
        result = failJob(m_cancel.load() ? PrintResult::Cancelled : PrintResult::Unreachable, QStringLiteral("cannot connect"),
                         transport.get());
    } else if (!transport->prologue() || m_cancel.load()) {
        transport->close();
        result = failJob(PrintResult::CommunicationError,
                         m_cancel.load() ? QStringLiteral("cancelled before the first page") : QStringLiteral("starting the job"),
                         transport.get());
    } else {
        // A page whose drawing asks for more memory than there is (a
        // picture, a document's page) fails the job, not the process.
        try {
            // Memory and thread shortages are caught around this call, not left to printTask, so
            // that the job still goes on to finishJob and its connection is closed.
            result = printPages(encoder.get());
        } catch (const std::bad_alloc &) {
            noteMemoryShort(QStringLiteral("drawing page %1").arg(printPageNumber()));
            result = PrintResult::OutOfMemory;
        } catch (const std::system_error &) {
            // A thread the page wanted (its lanes, its picture's decoding)
            // could not start: no memory for its stack.
            noteMemoryShort(QStringLiteral("starting a thread for page %1").arg(printPageNumber()));
            result = PrintResult::OutOfMemory;
        }
        if (result != 0)
            failJob(result, pageFailure(result), transport.get());
    }
    // Gives up the local share so that finishJob can let go of the encoder before the epilogue. In
    // the condition below, finishJob stands first because it must run after a failed job too;
    // result == 0 then keeps an earlier failure from being overwritten.
    encoder.reset();
    // A job counts as printed only once the transport's epilogue confirmed
    // that the printer took it.
    if (!finishJob(transport) && result == 0)
        result = failJob(m_cancel.load() ? PrintResult::Cancelled : PrintResult::CommunicationError,
                         QStringLiteral("ending the job"), transport.get());
    qCInfo(lcEngine, "Job ended: result %d, %d pages begun", result, printPageNumber());
    return result;
}

QString oKarun::serviceName() const
{
    return mapForKey(m_params, oKarunKey::BonjourInformation).value(QStringLiteral("Name")).toString();
}

QString oKarun::destinationOf(const Sender &transport) const
{
    const QString to = transport.destination();
    return boolForKey(m_params, oKarunKey::BonjourMode) ? QLatin1Char('"') + serviceName() + QStringLiteral("\", ") + to : to;
}

// Fills the address from DNS-SD or from the job's own keys. Only the DNS-SD way can fail, and
// result is written only then.
bool oKarun::findAddress(Address &address, int &result)
{
    if (boolForKey(m_params, oKarunKey::BonjourMode)) {
        auto resolver = m_factory->makeResolver();
        // The number of tries, cut to a whole number: 2.9 gives 2, while 0.5 gives 0 and so 15.
        // The loop tests at its end, so at least one try is made.
        int attempts = int(floatForKey(m_params, oKarunKey::OpenTimeout));
        if (attempts == 0)
            attempts = 15;
        const QVariantMap info = mapForKey(m_params, oKarunKey::BonjourInformation);
        std::optional<PrinterResolver::Service> service;
        int tried = 0;
        do {
            if (resolver)
                service = resolver->resolve(info, 1.0);
            ++tried;
        } while (!service && !m_cancel.load() && tried < attempts);
        // Looked at before the service, so a cancel wins even when the last try found the printer.
        if (m_cancel.load()) {
            result = PrintResult::Cancelled;
            return false;
        }
        if (!service) {
            result = PrintResult::Unreachable;
            return false;
        }
        address.address = service->address;
        address.rp = service->rp;
        // A printer that shares itself over IPP prints raw to 9100.
        address.port = service->rp == QStringLiteral("ipp/printer") ? 9100 : service->port;
        address.queueName = stringForKey(m_params, oKarunKey::QueueName);
        address.lprUser = stringForKey(m_params, oKarunKey::LPRUserID);
        return true;
    }
    address.address = stringForKey(m_params, oKarunKey::PrinterAddress);
    // PrinterPort only switches between raw printing and LPR; the raw port's number comes from
    // Port9100Number. PrinterPort 1 with Port9100Number 0 gives 9100, with 9101 it gives 9101;
    // PrinterPort 0 gives 515 with the queue and user names.
    if (intForKey(m_params, oKarunKey::PrinterPort) != 0) {
        address.port = intForKey(m_params, oKarunKey::Port9100Number);
        if (address.port == 0)
            address.port = 9100;
    } else {
        address.port = 515;
        address.queueName = stringForKey(m_params, oKarunKey::QueueName);
        address.lprUser = stringForKey(m_params, oKarunKey::LPRUserID);
    }
    return true;
}

// Answers null when the factory makes no transport for the class name of this kind and port.
std::shared_ptr<Sender> oKarun::makeTransport(int kind, const Address &address)
{
    auto transport = m_factory->makeTransport(transportClassName(kind, address.port));
    if (!transport)
        return nullptr;
    transport->setAddress(address.address);
    transport->setrp(address.rp);
    transport->setqueueName(address.queueName);
    transport->setPort(address.port);
    // The zero length and the user name exist only for LPR. The job's own key is applied first and
    // the printer's need after it, so a job that says false cannot switch off what the kind or
    // manufacturer requires.
    if (auto *lpr = dynamic_cast<Lpr *>(transport.get())) {
        if (m_params.contains(oKarunKey::LPRZeroLength))
            lpr->setIsZeroLength(boolForKey(m_params, oKarunKey::LPRZeroLength));
        // These printers take the data file only when it is announced with length 0.
        const PrinterKindRow *row = printerKindRow(kind);
        if ((row && row->lprZeroLength) || stringForKey(m_params, oKarunKey::InformationManufacture) == QStringLiteral("Kyocera"))
            lpr->setIsZeroLength(true);
        lpr->setLprUserID(address.lprUser);
    }
    return transport;
}

void oKarun::configureEncoder(Printer &encoder, int kind)
{
    const QVariantMap &p = m_params;
    Printer::Settings s;
    s.draw = m_target;
    // The paper comes either as a dictionary with a code and a command, or as a bare code; a bare
    // code leaves the command at its default.
    const QVariant paper = p.value(oKarunKey::PaperCode);
    if (isDictionary(paper)) {
        const QVariantMap paperMap = paper.toMap();
        s.paperCode = unsigned(intForKey(paperMap, oKarunKey::PaperCodeCode));
        s.paperCommand = stringForKey(paperMap, oKarunKey::PaperCodeCommand);
    } else {
        s.paperCode = unsigned(intValue(paper));
    }
    s.orientation = unsigned(intForKey(p, oKarunKey::Orientation));
    s.format = unsigned(intForKey(p, oKarunKey::Format));
    s.color = boolForKey(p, oKarunKey::Color);
    s.duplex = boolForKey(p, oKarunKey::Duplex);
    s.mode = unsigned(intForKey(p, oKarunKey::PrintMode));
    s.efect = intForKey(p, oKarunKey::Effect);
    // The key's presence is tested, not its value, so a given 0 is passed on as 0 and only a
    // missing key takes the fixed margins.
    s.tidewrenMode = p.contains(oKarunKey::Tidewren) ? intForKey(p, oKarunKey::Tidewren) : PlacementFixedMargins;
    s.resolution = intForKey(p, oKarunKey::Resolution);
    if (s.resolution == 0)
        s.resolution = defaultResolution(kind);
    s.quality = intForKey(p, oKarunKey::Quality);
    s.media = intForKey(p, oKarunKey::Media);
    s.layout = intForKey(p, oKarunKey::Layout);
    s.tray = intForKey(p, oKarunKey::Tray);
    s.isPDF = boolForKey(p, oKarunKey::IsPDF);
    s.modelName = stringForKey(p, oKarunKey::ModelName);
    // Same rule as in printPages, so that the encoder is told the number of copies that the loop
    // there prints.
    const int copies = intForKey(p, oKarunKey::InformationCopies);
    s.copies = copies == 0 ? 1 : copies;
    encoder.setSettings(s);
    if (const PrinterKindRow *row = printerKindRow(kind); row && row->connectionCheck)
        encoder.setConnectionCheck(boolForKey(p, oKarunKey::ConnectionCheck));
}

// Prints the copies one after another and stops at the first that fails. The page number and
// progress are reset here, once for the job, and not for each copy.
int oKarun::printPages(Printer *encoder)
{
    setPrintPageNumber(0);
    setPageProgress(0.0f);
    int copies = intForKey(m_params, oKarunKey::InformationCopies);
    if (copies == 0)
        copies = 1;
    const unsigned pages = m_target ? m_target->pageNumber() : 0;
    for (int copy = 1; copy <= copies; ++copy) {
        if (int r = printCopy(encoder, pages, copies))
            return r;
    }
    return 0;
}

// Prints one copy; a step that fails keeps the later steps of its page from running. The page
// source's isEndPage ends the loop, while pages serves only the progress.
int oKarun::printCopy(Printer *enc, unsigned pages, int copies)
{
    m_target->beginJob();
    if (int r = enc->printerBeginJob())
        return r;
    int result = 0;
    for (;;) {
        // Each page adds its share as it begins: with 2 copies of 3 pages that is 1/6, so the
        // progress is already about 1.0 while the last page is being sent.
        if (pages > 0)
            setPageProgress(pageProgress() + 1.0f / float(copies * int(pages)));
        setPrintPageNumber(printPageNumber() + 1);
        m_target->beginPage();
        result = enc->printerBeginPage();
        if (result == 0)
            result = enc->printerSendImage(m_target, m_callback);
        // Asked after the drawing, when the page source knows how it went, and before the page is
        // ended. A page left empty by a broken picture counts as not whole, because that question
        // comes first.
        if (result == 0 && m_target->pageFailed())
            result = PrintResult::PageNotWhole;
        if (result == 0 && m_target->pageDrewNothing())
            result = PrintResult::NothingDrawn;
        if (result == 0) {
            m_target->endPage();
            result = enc->printerEndPage();
        }
        if (result != 0)
            break;
        // Looked at before isEndPage, so a cancel during the copy's last page still makes the
        // result Cancelled.
        if (m_cancel.load()) {
            result = PrintResult::Cancelled;
            break;
        }
        if (m_target->isEndPage())
            break;
    }
    m_target->endJob();
    // A write that the cancel cut short (the printer had stopped reading) is
    // the cancel, not a fault of the printer.
    if (result != 0 && m_cancel.load())
        result = PrintResult::Cancelled;
    // The encoder ends its job only after a copy whose pages all went through, and that call's
    // result becomes the copy's.
    return result != 0 ? result : enc->printerEndJob();
}

// Takes the job down in the order its parts depend on each other. A null transport, from a job
// that failed before connecting, has no epilogue and counts as ended well.
bool oKarun::finishJob(const std::shared_ptr<Sender> &transport)
{
    m_params.clear();
    std::shared_ptr<Printer> encoder;
    {
        // The encoder is moved out under the lock but released after it, so that its destructor
        // does not hold up printCancel or jobProgress.
        std::lock_guard lock(m_currentMutex);
        encoder = std::move(m_encoder);
        m_encoder.reset();
    }
    encoder.reset();
    bool ended = true;
    if (transport) {
        // Runs without the lock, and m_transport stays set until it is over, so printCancel can
        // get in while the printer's confirmation is awaited.
        ended = transport->epilogue();
        transport->close();
    }
    std::lock_guard lock(m_currentMutex);
    m_transport.reset();
    return ended;
}

} // namespace tw
