#pragma once
// printjob --output FILE: the job's bytes go into FILE instead of a printer.
// A FILE that does not exist is made, readable and writable by its owner
// only; an existing regular file is emptied and keeps its permissions; a
// character device the user may write (a terminal, /dev/null) is written as
// it is, never changed; anything else (a folder, a pipe, a socket) is
// refused before the job connects.
#include "engine/transport/Sender.h"

#include <QString>

namespace tw {

class OutputFile : public Sender {
public:
    explicit OutputFile(const QString &path) : m_path(path) {}
    ~OutputFile() override;

    // Whether the job may write into the path; when not, why.
    static bool usable(const QString &path, QString *why);

    bool open() override;
    bool prologue() override { return true; }
    bool epilogue() override { return true; }
    void close() override;
    long send(const uint8_t *bytes, size_t length) override;
    QString destination() const override { return QStringLiteral("the file ") + m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace tw
