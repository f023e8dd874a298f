#include "OutputFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// A regular file, or a character device the user may write.
bool writableKind(const struct stat &st, const QByteArray &path)
{
    return S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && access(path.constData(), W_OK) == 0);
}

} // namespace

OutputFile::~OutputFile() { close(); }

bool OutputFile::usable(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (stat(name.constData(), &st) != 0)
        return true; // made when the job starts (or refused then, with its reason)
    if (writableKind(st, name))
        return true;
    *why = QStringLiteral("%1 is neither a file nor a device it may write").arg(path);
    return false;
}

bool OutputFile::open()
{
    close();
    const QByteArray name = QFile::encodeName(m_path);
    // A new file is made private; an existing one keeps its owner and mode.
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0 && errno == EEXIST) {
        m_fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        struct stat st {};
        if (m_fd >= 0 && (fstat(m_fd, &st) != 0 || !writableKind(st, name) || (S_ISREG(st.st_mode) && ftruncate(m_fd, 0) != 0))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd < 0)
        return false;
    showNetworkActivity();
    return true;
}

void OutputFile::close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    hideNetworkActivity();
}

long OutputFile::send(const uint8_t *bytes, size_t length)
{
    size_t done = 0;
    while (m_fd >= 0 && done < length) {
        const ssize_t n = ::write(m_fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return long(done);
}

} // namespace tw
