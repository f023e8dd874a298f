#include "platform/ui/PickerView.h"

#include "platform/ui/TextFit.h"

#include <QLinearGradient>
#include <QFontMetricsF>
#include <QListWidget>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tw {

namespace {

constexpr int kRowFontPixels = 20;
// Rows shrink to this on one line before they take two.
constexpr qreal kLeastOneLinePixels = 14;

// The list draws wrapped rows in whole line boxes and leaves out a line
// whose box does not fit the row.
bool wholeLinesFit(const QString &title, const QFont &font, const QRectF &box)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap, title).height() <= box.height();
}

// The largest font at which title fits box in two lines, each line's box whole.
QFont fontInLines(const QString &title, const QFont &font, const QRectF &box)
{
    QFont fitted = fontToFit(title, font, box, 2);
    while (!wholeLinesFit(title, fitted, box) && fitted.pixelSize() > kLeastFontPixels) {
        fitted.setPixelSize(fitted.pixelSize() - 1);
        fitted = fontToFit(title, fitted, box, 2);
    }
    return fitted;
}

// Columns narrower than their least width take it; the others give up what
// that takes in proportion to their widths, down to their own least, while
// the row has no room to spare (room, or the asked widths where they overrun it).
QList<float> atLeast(QList<float> widths, const QList<float> &least, float room)
{
    const float available = std::max(room, std::accumulate(widths.begin(), widths.end(), 0.0f));
    QList<bool> floored(widths.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        float fixed = 0, free = 0;
        for (int c = 0; c < widths.size(); ++c)
            floored[c] ? fixed += least[c] : free += widths[c];
        const float scale = free > 0 ? std::clamp((available - fixed) / free, 0.0f, 1.0f) : 1.0f;
        for (int c = 0; c < widths.size(); ++c) {
            if (!floored[c] && widths[c] * scale < least[c])
                changed = floored[c] = true;
        }
        if (!changed) {
            for (int c = 0; c < widths.size(); ++c)
                widths[c] = floored[c] ? least[c] : widths[c] * scale;
        }
    }
    return widths;
}

} // namespace

PickerView::PickerView(CGRect frame) : View(frame) {}

int PickerView::numberOfRowsInComponent(int component) const
{
    QListWidget *w = m_wheels.value(component);
    return w ? w->count() : 0;
}

void PickerView::reloadAllComponents()
{
    // Later: the delegate may reload from inside a click on one of these wheels.
    for (QListWidget *wheel : std::as_const(m_wheels)) {
        wheel->hide();
        wheel->deleteLater();
    }
    m_wheels.clear();
    m_refilled.clear();
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(this)) : 0;
    for (int c = 0; c < count; ++c) {
        auto *wheel = new QListWidget(this);
        wheel->setSelectionMode(QAbstractItemView::SingleSelection);
        wheel->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        wheel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont font = wheel->font();
        font.setPixelSize(kRowFontPixels);
        font.setBold(true);
        wheel->setFont(font);
        wheel->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 1px solid #8a8a8a; }"
                                            "QListWidget::item:selected { background: #c6cde4; color: black; }"));
        QObject::connect(wheel, &QListWidget::itemClicked, this, [this, c, wheel](QListWidgetItem *item) {
            wheel->scrollToItem(item, QAbstractItemView::PositionAtCenter);
            if (m_delegate)
                m_delegate->didSelectRow(this, wheel->row(item), c);
        });
        // A row chosen with the keys (arrows, or typing its first characters) is told once
        // the key is handled: the delegate may refill the wheel.
        QObject::connect(wheel, &QListWidget::currentRowChanged, this, [this, c, wheel](int row) {
            if (row < 0 || QGuiApplication::mouseButtons() != Qt::NoButton)
                return; // a click, told by itemClicked
            QPointer<QListWidget> guard(wheel);
            QTimer::singleShot(0, this, [this, c, guard, row] {
                if (!guard || guard->currentRow() != row)
                    return;
                guard->scrollToItem(guard->item(row), QAbstractItemView::PositionAtCenter);
                if (m_delegate)
                    m_delegate->didSelectRow(this, row, c);
            });
        });
        m_wheels << wheel;
        fill(c);
        wheel->show();
    }
    layoutWheels();
}

void PickerView::fill(int component)
{
    QListWidget *wheel = m_wheels.value(component);
    if (!wheel || !m_dataSource)
        return;
    const int selected = wheel->currentRow();
    const QSignalBlocker block(wheel);
    wheel->clear();
    const int rows = std::max(0, m_dataSource->numberOfRowsInComponent(this, component));
    const int height = int(m_delegate ? m_delegate->rowHeightForComponent(this, component) : 44);
    for (int r = 0; r < rows; ++r) {
        auto *item = new QListWidgetItem(m_delegate ? m_delegate->titleForRow(this, r, component) : QString(), wheel);
        item->setSizeHint(QSize(0, height));
        item->setTextAlignment(Qt::AlignCenter);
    }
    if (rows > 0)
        wheel->setCurrentRow(std::clamp(selected, 0, rows - 1));
    m_refilled.insert(wheel);
}

void PickerView::reloadComponent(int component)
{
    fill(component);
    layoutWheels();
}

void PickerView::selectRow(int row, int component, bool)
{
    QListWidget *wheel = m_wheels.value(component);
    if (!wheel || row < 0 || row >= wheel->count())
        return;
    const QSignalBlocker block(wheel);
    wheel->setCurrentRow(row);
    wheel->scrollToItem(wheel->item(row), QAbstractItemView::PositionAtCenter);
}

int PickerView::selectedRowInComponent(int component) const
{
    QListWidget *wheel = m_wheels.value(component);
    return wheel && wheel->count() ? wheel->currentRow() : -1;
}

QList<float> PickerView::askedWidths(float room)
{
    QList<float> widths;
    float fixed = 0;
    int flexible = 0;
    for (int c = 0; c < numberOfComponents(); ++c) {
        const float w = m_delegate ? m_delegate->widthForComponent(this, c) : 0;
        widths << w;
        fixed += std::max(0.0f, w);
        flexible += w <= 0;
    }
    const float share = flexible ? std::max(0.0f, room - fixed) / float(flexible) : 0;
    for (float &w : widths)
        w = w > 0 ? w : share;
    return widths;
}

void PickerView::layoutWheels()
{
    const int count = numberOfComponents();
    const float gaps = float(kWheelGap * std::max(0, count - 1));
    const float total = bounds().size.width - 2 * kSideMargin;
    const int height = int(bounds().size.height) - 2 * kSideMargin;
    QList<int> chrome;
    QList<float> least;
    for (const QListWidget *wheel : std::as_const(m_wheels)) {
        chrome << rowTextChrome(wheel, height);
        least << leastWidth(wheel, chrome.last());
    }
    const QList<float> widths = atLeast(askedWidths(std::max(0.0f, total - gaps)), least, total - gaps);
    float x = kSideMargin + std::max(0.0f, (total - std::accumulate(widths.begin(), widths.end(), gaps)) / 2);
    for (int c = 0; c < count; ++c) {
        QListWidget *wheel = m_wheels[c];
        const QRect frame(int(x), kSideMargin, int(widths[c]), height);
        if (frame != wheel->geometry() || m_refilled.contains(wheel)) {
            wheel->setGeometry(frame);
            fitRows(wheel, chrome[c]);
        }
        x += widths[c] + kWheelGap;
    }
    m_refilled.clear();
}

int PickerView::rowTextChrome(const QListWidget *wheel, int wheelHeight)
{
    int rowsHeight = 0;
    for (int r = 0; r < wheel->count(); ++r)
        rowsHeight += wheel->item(r)->sizeHint().height();
    const int frame = 2 * wheel->frameWidth();
    const int scrollBar = rowsHeight > wheelHeight - frame
        ? wheel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, wheel->verticalScrollBar())
        : 0;
    return frame + scrollBar + 2 * kRowTextMargin;
}

float PickerView::leastWidth(const QListWidget *wheel, int chrome)
{
    QFont font = wheel->font();
    font.setPixelSize(kLeastOneLinePixels);
    const QFontMetricsF metrics(font);
    qreal word = 0;
    for (int r = 0; r < wheel->count(); ++r) {
        for (const QString &w : wheel->item(r)->text().split(u' ', Qt::SkipEmptyParts))
            word = std::max(word, metrics.horizontalAdvance(w));
    }
    return float(std::ceil(word) + chrome);
}

void PickerView::fitRows(QListWidget *wheel, int chrome)
{
    // Each row finds the font that fits its column on one line; a title that
    // does not fit even small takes two lines. A list that wraps lays out
    // every row as lines, so a row kept on one line also keeps the font at
    // which it fits so, for when another row wraps.
    const qreal width = wheel->width() - chrome;
    bool wraps = false;
    QList<QFont> oneLine, asLines;
    for (int r = 0; r < wheel->count(); ++r) {
        const QString title = wheel->item(r)->text();
        const QRectF box(0, 0, width, wheel->item(r)->sizeHint().height());
        QFont font = fontToFit(title, wheel->font(), box, 1, kLeastOneLinePixels);
        QFont lines = font;
        if (!textFits(title, font, box, 1)) {
            font = lines = fontInLines(title, wheel->font(), box);
            wraps = true;
        } else if (!textFits(title, font, box, 2) || !wholeLinesFit(title, font, box)) {
            lines = fontInLines(title, font, box);
        }
        oneLine << font;
        asLines << lines;
    }
    // Every row then takes the smallest of those fonts, so that the wheel
    // reads in one size.
    const QList<QFont> &fitted = wraps ? asLines : oneLine;
    const auto smallest = std::min_element(fitted.begin(), fitted.end(),
                                           [](const QFont &a, const QFont &b) { return a.pixelSize() < b.pixelSize(); });
    wheel->setWordWrap(wraps);
    for (int r = 0; r < wheel->count(); ++r)
        wheel->item(r)->setFont(*smallest);
}

void PickerView::resizeEvent(QResizeEvent *event)
{
    View::resizeEvent(event);
    layoutWheels();
}

void PickerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(60, 60, 70));
    g.setColorAt(0.5, QColor(150, 150, 160));
    g.setColorAt(1, QColor(60, 60, 70));
    p.fillRect(rect(), g);
}

} // namespace tw
