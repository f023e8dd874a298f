/*
 * Sends each decode to the global thread pool and brings the picture back to the main thread,
 * where all the bookkeeping is done.
 */
#include "printdialog/PreviewDecoder.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/ThreadCheck.h"

#include <QThreadPool>

namespace tw {

PreviewDecoder::PreviewDecoder(Arrived arrived) : m_arrived(std::move(arrived)) {}

PreviewDecoder::~PreviewDecoder() = default;

void PreviewDecoder::request(const PictureDecode &decode)
{
    TW_ASSERT_MAIN_THREAD();
    if (m_underWay.contains(decode))
        return;
    m_underWay.append(decode);
    const QPointer<QObject> answers = m_answers.get();
    // The worker gets its own copy of the decoder, so it reads no member while the main thread may
    // change one.
    QThreadPool::globalInstance()->start([this, answers, decode, decoder = m_decoder] {
        UIImage image = decoder(decode);
        dispatchToMain(answers, [this, decode, image = std::move(image)] {
            // Removed before the callback, which may then request the same picture again.
            m_underWay.removeOne(decode);
            m_arrived(decode, image);
        });
    });
}

void PreviewDecoder::drop()
{
    TW_ASSERT_MAIN_THREAD();
    m_answers = std::make_unique<QObject>();
    m_underWay.clear();
}

int PreviewDecoder::pending() const { return int(m_underWay.size()); }

} // namespace tw
