#include "printdialog/PreviewDecoder.h"

#include "platform/core/NotificationCenter.h"

#include <QThreadPool>

namespace tw {

PreviewDecoder::PreviewDecoder(Arrived arrived) : m_state(std::make_shared<State>())
{
    m_state->arrived = std::move(arrived);
}

PreviewDecoder::~PreviewDecoder() = default;

void PreviewDecoder::request(const PictureDecode &decode)
{
    if (m_state->underWay.contains(decode))
        return;
    m_state->underWay.append(decode);
    const std::weak_ptr<State> weak = m_state;
    const int generation = m_state->generation;
    QThreadPool::globalInstance()->start([weak, generation, decode, decoder = m_decoder] {
        UIImage image = decoder(decode);
        dispatchToMain([weak, generation, decode, image = std::move(image)] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || state->generation != generation)
                return;
            state->underWay.removeOne(decode);
            state->arrived(decode, image);
        });
    });
}

void PreviewDecoder::drop()
{
    ++m_state->generation;
    m_state->underWay.clear();
}

int PreviewDecoder::pending() const
{
    return int(m_state->underWay.size());
}

} // namespace tw
