/*
 * Holds the state of one fetch from its start to its end or cancel. The constructor copies the
 * settings out of the service, so later changes there do not alter the ticket's own. Pages are
 * gathered through accumulateFeed, and a running parse is told to stop through a shared atomic
 * flag. The Google ticket adds the sign-in state and must end the sign-in before the base cancel,
 * which drops the service pointer.
 */
#include "gdata/GDataServiceTicket.h"

#include "gdata/GDataServiceGoogle.h"
#include "gdata/GTMHTTPUploadFetcher.h"

namespace tw {

std::shared_ptr<GDataServiceTicketBase> GDataServiceTicketBase::ticketForService(const std::shared_ptr<GDataServiceBase> &service)
{
    return std::shared_ptr<GDataServiceTicketBase>(new GDataServiceTicketBase(service));
}

// The service is read at once, so it must not be null.
GDataServiceTicketBase::GDataServiceTicketBase(std::shared_ptr<GDataServiceBase> service) : m_service(std::move(service))
{
    userData = m_service->serviceUserData;
    properties = m_service->serviceProperties;
    m_isRetryEnabled = m_service->isServiceRetryEnabled();
    m_maxRetryInterval = m_service->serviceMaxRetryInterval();
    m_shouldFollowNextLinks = m_service->serviceShouldFollowNextLinks();
    m_shouldFeedsIgnoreUnknowns = m_service->shouldServiceFeedsIgnoreUnknowns();
    m_uploadProgressHandler = m_service->serviceUploadProgressHandler();
    m_authorizer = m_service->authorizer();
}

void GDataServiceTicketBase::setUploadProgressHandler(UploadProgressHandler handler)
{
    m_uploadProgressHandler = std::move(handler);
    // Clearing the handler leaves an attached relay in place; it then finds no handler and does
    // nothing.
    if (m_uploadProgressHandler)
        relayUploadProgress();
}

void GDataServiceTicketBase::relayUploadProgress()
{
    if (!m_objectFetcher)
        return;
    // The ticket owns the fetcher and the fetcher holds this block, so a strong pointer here would
    // keep both alive in a cycle.
    std::weak_ptr<GDataServiceTicketBase> weakTicket = weak_from_this();
    m_objectFetcher->setSentDataBlock([weakTicket](qint64, qint64 totalSent, qint64 totalExpected) {
        const auto ticket = weakTicket.lock();
        if (ticket && !ticket->isCancelled() && ticket->m_uploadProgressHandler)
            ticket->m_uploadProgressHandler(ticket, quint64(totalSent), quint64(totalExpected));
    });
}

void GDataServiceTicketBase::pauseUpload()
{
    if (const auto upload = std::dynamic_pointer_cast<GTMHTTPUploadFetcher>(m_objectFetcher))
        upload->pauseFetching();
}

void GDataServiceTicketBase::resumeUpload()
{
    if (const auto upload = std::dynamic_pointer_cast<GTMHTTPUploadFetcher>(m_objectFetcher))
        upload->resumeFetching();
}

bool GDataServiceTicketBase::isUploadPaused() const
{
    const auto upload = std::dynamic_pointer_cast<GTMHTTPUploadFetcher>(m_objectFetcher);
    return upload && upload->isPaused();
}

GDataServiceTicketBase::~GDataServiceTicketBase()
{
    // The parse job shares ownership of the flag, so it can still read it after the ticket is
    // gone.
    if (m_parseCancel)
        *m_parseCancel = true;
}

std::shared_ptr<std::atomic<bool>> GDataServiceTicketBase::beginParse()
{
    // A fresh flag ties a cancel to this parse alone; an earlier job keeps its own.
    m_parseCancel = std::make_shared<std::atomic<bool>>(false);
    return m_parseCancel;
}

void GDataServiceTicketBase::accumulateFeed(const std::shared_ptr<GDataFeedBase> &page)
{
    if (!m_accumulatedFeed) {
        m_accumulatedFeed = page;
        return;
    }
    for (const auto &entry : page->entries()) {
        // The entry lets go of its old page before it joins the gathered feed.
        entry->setParent(nullptr);
        m_accumulatedFeed->addEntry(entry);
    }
}

void GDataServiceTicketBase::cancelTicket()
{
    // Dropping the fetcher, handler or user data below may release the last outside reference, so
    // the ticket holds itself until the end.
    auto self = shared_from_this();
    m_cancelled = true;
    if (m_parseCancel)
        *m_parseCancel = true;
    m_parseCancel.reset();
    // The member is emptied first, so code run by stopFetching sees no object fetcher and a second
    // cancel finds nothing to stop.
    if (const auto fetcher = std::exchange(m_objectFetcher, nullptr)) {
        fetcher->stopFetching();
        fetcher->properties().clear();
    }
    m_currentFetcher.reset();
    m_uploadProgressHandler = nullptr;
    userData.clear();
    properties.clear();
    m_service.reset();
}

std::shared_ptr<GDataServiceTicket> GDataServiceTicket::ticketForService(const std::shared_ptr<GDataServiceBase> &service)
{
    return std::shared_ptr<GDataServiceTicket>(new GDataServiceTicket(service));
}

GDataServiceTicket::GDataServiceTicket(std::shared_ptr<GDataServiceBase> service) : GDataServiceTicketBase(std::move(service))
{
    // The parameter of the same name has been moved from; this->service() reads the base's copy.
    if (const auto google = std::dynamic_pointer_cast<GDataServiceGoogle>(this->service())) {
        m_authToken = google->authToken();
        m_credentialDate = google->credentialDate();
    }
}

void GDataServiceTicket::cancelTicket()
{
    auto self = shared_from_this();
    // Needs the service pointer, which the base cancel resets.
    if (const auto google = std::dynamic_pointer_cast<GDataServiceGoogle>(service()))
        google->stopAuthenticationForTicket(*this);
    m_authFetcher.reset();
    GDataServiceTicketBase::cancelTicket();
}

} // namespace tw
