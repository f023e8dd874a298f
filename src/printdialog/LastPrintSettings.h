#pragma once
// "Last Print Settings": the options last printed with, per printer (by its
// "Host Name"), brought back when the same mode is printed on it again.
// Mail keeps its paper, format and orientation rows apart for HTML and
// plain-text mail. A stored value of the wrong type reads as its default;
// rows are checked against their lists by the reader.
#include "platform/core/UserDefaults.h"

#include <QString>

#include <optional>

namespace tw {

struct PrintOptionRows {
    int formatRow = 0, orientationRow = 0, paperRow = 0;
    int media = 0, quality = 0, tray = 0;
    bool duplex = false, color = false;

    friend bool operator==(const PrintOptionRows &, const PrintOptionRows &) = default;
};

class LastPrintSettings {
public:
    static inline const QString Key = QStringLiteral("Last Print Settings");

    explicit LastPrintSettings(UserDefaults &defaults) : m_defaults(defaults) {}

    // The rows stored for the printer when they were stored in this mode.
    std::optional<PrintOptionRows> load(const QString &printer, unsigned mode, bool isHTMLText) const;
    // Stores the rows for the printer (keeping the other mail variant's) and
    // writes the settings file at once.
    void save(const QString &printer, unsigned mode, bool isHTMLText, const PrintOptionRows &rows);

private:
    UserDefaults &m_defaults;
};

} // namespace tw
