#pragma once
// Counts what the kernel says happened to a file, or to the files of a
// folder (inotify): the test waits for the event itself instead of guessing
// it from the file's size or time.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tw::test {

class FileEvents {
public:
    // The events of `mask` on path; in a folder, only those that name the
    // file `name` when it is given.
    FileEvents(const QString &path, uint32_t mask, const QByteArray &name = {});
    ~FileEvents();
    FileEvents(const FileEvents &) = delete;
    FileEvents &operator=(const FileEvents &) = delete;

    bool watching() const { return m_watch >= 0; }
    // The events so far, without waiting.
    int count();

private:
    int m_fd;
    int m_watch;
    QByteArray m_name;
    int m_count = 0;
};

} // namespace tw::test
