#pragma once
// A stream over another that shows every block read to a monitor before
// handing it on (the fetch log keeps a copy of an uploaded body this way).
// It reports the inner stream's size and seeks it, so a body can be sent
// again after a redirect.
#include <QIODevice>
#include <functional>
#include <memory>

namespace tw {

class GTMReadMonitorInputStream : public QIODevice {
public:
    using Monitor = std::function<void(const char *data, qint64 length)>;

    GTMReadMonitorInputStream(std::unique_ptr<QIODevice> input, Monitor monitor);
    bool isSequential() const override { return m_input->isSequential(); }
    qint64 size() const override { return m_input->size(); }
    bool seek(qint64 pos) override;
    bool atEnd() const override { return m_input->atEnd(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> m_input;
    Monitor m_monitor;
};

} // namespace tw
