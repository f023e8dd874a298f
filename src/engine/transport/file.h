#pragma once
// A debugging sink: the job's bytes go into a file instead of a printer. The
// engine never chooses it; tools and tests do. The file is private to the
// user and lies in the application's tmp folder unless a path is given.
#include "engine/transport/Sender.h"

#include <QFile>
#include <QString>

namespace tw {

class file : public Sender {
public:
    file();
    explicit file(const QString &path) : m_path(path) {}

    const QString &path() const { return m_path; }
    bool open() override; // creates (or empties) the file
    bool prologue() override { return true; }
    bool epilogue() override { return true; }
    void close() override;
    long send(const uint8_t *bytes, size_t length) override; // appends
    QString destination() const override { return QStringLiteral("the file ") + m_path; }

private:
    QString m_path;
    QFile m_file;
};

} // namespace tw
