/*
 * Holds one inotify watch on a non-blocking descriptor, and each count() drains the queue into a
 * running total.
 */
#include "support/FileEvents.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace tw::test {

FileEvents::FileEvents(const QString &path, uint32_t mask, const QByteArray &name)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_watch(m_fd < 0 ? -1 : inotify_add_watch(m_fd, QFile::encodeName(path).constData(), mask)), m_name(name)
{
}

FileEvents::~FileEvents()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileEvents::count()
{
    alignas(inotify_event) char buffer[4096];
    // An empty queue makes read() return -1, which ends the loop.
    for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if (m_name.isEmpty() || (event->len && m_name == event->name))
                ++m_count;
            // Events vary in length: the header is followed by len bytes of null-padded name, 0
            // for a watched file itself.
            p += sizeof(inotify_event) + event->len;
        }
    }
    return m_count;
}

} // namespace tw::test
