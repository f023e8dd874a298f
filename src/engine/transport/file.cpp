/*
 * Writes the job's bytes to a local file whose path is fixed at construction and which takes data
 * between open and close.
 */
#include "engine/transport/file.h"

#include "platform/core/AppHome.h"

namespace tw {

file::file() : m_path(AppHome::tmp() + QStringLiteral("/test.ps")) {}

bool file::open()
{
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    showNetworkActivity();
    return true;
}

void file::close()
{
    m_file.close();
    hideNetworkActivity();
}

long file::send(const uint8_t *bytes, size_t length)
{
    if (!m_file.isOpen())
        return 0;
    // A failed write counts as 0 bytes sent, like a file not open.
    const qint64 n = m_file.write(reinterpret_cast<const char *>(bytes), qint64(length));
    return n < 0 ? 0 : long(n);
}

} // namespace tw
