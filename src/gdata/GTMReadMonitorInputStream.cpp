/*
 * Passes reads and seeks through to an owned inner device, opening it when needed, and gives the
 * monitor only the bytes a read really returned.
 */
#include "gdata/GTMReadMonitorInputStream.h"

namespace tw {

GTMReadMonitorInputStream::GTMReadMonitorInputStream(std::unique_ptr<QIODevice> input, Monitor monitor)
    : m_input(std::move(input)), m_monitor(std::move(monitor))
{
    // If the inner device cannot be opened, this one stays closed too.
    if (m_input->isOpen() || m_input->open(QIODevice::ReadOnly))
        open(QIODevice::ReadOnly);
}

bool GTMReadMonitorInputStream::seek(qint64 pos) { return m_input->seek(pos) && QIODevice::seek(pos); }

qint64 GTMReadMonitorInputStream::readData(char *data, qint64 maxSize)
{
    const qint64 read = m_input->read(data, maxSize);
    if (read > 0 && m_monitor)
        m_monitor(data, read);
    return read;
}

} // namespace tw
