/*
 * Holds a download in a hidden temporary file beside its destination, so that commit can put it in
 * place with one rename and an abandoned transfer leaves the destination as it was.
 */
#include "dropbox/DownloadFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw {

// For "/tmp/a.txt" the template is "/tmp/.a.txt.XXXXXX".
DownloadFile::DownloadFile(const QString &destination)
    : m_destination(destination), m_file(QFileInfo(destination).absolutePath() + QStringLiteral("/.") +
                                         QFileInfo(destination).fileName() + QStringLiteral(".XXXXXX"))
{
}

DownloadFile::~DownloadFile() { cancelWriting(); }

bool DownloadFile::open() { return m_file.open(); }

bool DownloadFile::commit()
{
    if (!m_file.flush()) {
        cancelWriting();
        return false;
    }
    const QByteArray from = QFile::encodeName(m_file.fileName()), to = QFile::encodeName(m_destination);
    m_file.close();
    if (std::rename(from.constData(), to.constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        cancelWriting();
        return false;
    }
    m_file.setAutoRemove(false);
    return true;
}

// Auto-remove marks a file as uncommitted: commit clears it, so the destructor's call does nothing
// after success.
void DownloadFile::cancelWriting()
{
    if (m_file.autoRemove())
        m_file.remove();
}

} // namespace tw
