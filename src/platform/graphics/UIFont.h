#pragma once
// Fonts by the phone platform's names. One table maps every name the page
// layouts use to a family installed with the application's font packages,
// so that pages lay out the same on every machine. Sizes are in device
// units (pixels of a bitmap context, points of a PDF page).
#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace tw {

class UIFont {
public:
    UIFont() : UIFont(systemFontOfSize(systemFontSize())) {}

    static UIFont systemFontOfSize(float size);
    static UIFont boldSystemFontOfSize(float size);
    static UIFont italicSystemFontOfSize(float size);
    // A name missing from the table gives the fallback family, upright.
    static UIFont fontWithName(const QString &name, float size);
    // The platform's standard size of the system font.
    static float systemFontSize() { return 14; }

    // The font table: names, and the installed family each resolves to.
    static QStringList knownNames();
    static QString familyForName(const QString &name);
    static QString fallbackFamily();

    QString fontName() const { return m_name; }
    float pointSize() const { return m_size; }
    // The Qt font for a 72-dots-an-inch device (see CGContext).
    const QFont &qfont() const { return m_font; }

    // A 72-dots-an-inch device for metrics and layouts, the resolution every
    // context reports (see CGContext).
    static const QPaintDevice *metricsDevice();

    float ascender() const;
    float descender() const; // negative, below the baseline
    float lineHeight() const; // distance from one line to the next

private:
    UIFont(const QString &name, const QString &family, float size, bool bold, bool italic);

    QString m_name;
    float m_size = 0;
    QFont m_font;
};

} // namespace tw
