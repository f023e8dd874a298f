#pragma once
// Decodes the enlarged preview's photo files on worker threads, so that no
// drawing of the preview waits for a large JPEG. Each answer comes on the
// main thread's event loop; a request already under way is not repeated;
// drop() and the decoder's end forget every answer still to come.
#include "render/DrawContents.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace tw {

class PreviewDecoder {
public:
    using PictureDecode = DrawContents::PictureDecode;
    using Arrived = std::function<void(const PictureDecode &, const UIImage &)>;

    explicit PreviewDecoder(Arrived arrived);
    ~PreviewDecoder();
    PreviewDecoder(const PreviewDecoder &) = delete;
    PreviewDecoder &operator=(const PreviewDecoder &) = delete;

    void request(const PictureDecode &decode);
    void drop();
    // Requests whose answer has not come yet.
    int pending() const;
    // The decoding itself (PictureDecode::decode unless a test replaces it);
    // it runs on a worker thread.
    void setDecoder(std::function<UIImage(const PictureDecode &)> decoder) { m_decoder = std::move(decoder); }

private:
    Arrived m_arrived;
    QList<PictureDecode> m_underWay;
    // The context of the answers still to come: drop() replaces it.
    std::unique_ptr<QObject> m_answers = std::make_unique<QObject>();
    std::function<UIImage(const PictureDecode &)> m_decoder = [](const PictureDecode &d) { return d.decode(); };
};

} // namespace tw
