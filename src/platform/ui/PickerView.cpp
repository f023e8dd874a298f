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

namespace tw {

namespace {

constexpr int kRowFontPixels = 20;
// Rows shrink to this on one line before they take two.
constexpr qreal kLeastOneLinePixels = 14;

// The list draws wrapped rows in whole line boxes and leaves out a line
// whose box does not fit the row.
bool wholeLinesFit(const QString &title, const QFont &font, const QRectF &box)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap, title).height()
        <= box.height();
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
                return;   // a click, told by itemClicked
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
    fitRows(component);
}

void PickerView::reloadComponent(int component)
{
    fill(component);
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

void PickerView::layoutWheels()
{
    const float total = bounds().size.width - 2 * kSideMargin;
    float fixed = 0;
    int flexible = 0;
    QList<float> widths;
    for (int c = 0; c < numberOfComponents(); ++c) {
        const float w = m_delegate ? m_delegate->widthForComponent(this, c) : 0;
        widths << w;
        fixed += std::max(0.0f, w);
        flexible += w <= 0;
    }
    const float gap = kWheelGap;
    const float share = flexible ? std::max(0.0f, total - fixed - gap * float(numberOfComponents() - 1)) / float(flexible) : 0;
    float used = fixed + share * float(flexible) + gap * float(std::max(0, numberOfComponents() - 1));
    float x = kSideMargin + std::max(0.0f, (total - used) / 2);
    for (int c = 0; c < numberOfComponents(); ++c) {
        const float w = widths[c] > 0 ? widths[c] : share;
        m_wheels[c]->setGeometry(int(x), kSideMargin, int(w), int(bounds().size.height) - 2 * kSideMargin);
        fitRows(c);
        x += w + gap;
    }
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

// The room the row has once the list is laid out, whether or not its
// viewport has followed its size yet.
QRectF PickerView::rowTextRect(QListWidget *wheel, int row)
{
    return QRectF(0, 0, wheel->width() - rowTextChrome(wheel, wheel->height()), wheel->item(row)->sizeHint().height());
}

void PickerView::fitRows(int component)
{
    // Each row takes the font that fits its column on one line; a title
    // that does not fit even small takes two lines.
    QListWidget *wheel = m_wheels.value(component);
    if (!wheel)
        return;
    bool wraps = false;
    QList<QFont> fonts;
    for (int r = 0; r < wheel->count(); ++r) {
        const QString title = wheel->item(r)->text();
        const QRectF box = rowTextRect(wheel, r);
        QFont font = fontToFit(title, wheel->font(), box, 1, kLeastOneLinePixels);
        if (!textFits(title, font, box, 1)) {
            font = fontInLines(title, wheel->font(), box);
            wraps = true;
        }
        fonts << font;
    }
    wheel->setWordWrap(wraps);
    // A list that wraps lays out every row as lines: the rows kept on one line must fit so too.
    for (int r = 0; wraps && r < wheel->count(); ++r) {
        const QRectF box = rowTextRect(wheel, r);
        if (!textFits(wheel->item(r)->text(), fonts[r], box, 2) || !wholeLinesFit(wheel->item(r)->text(), fonts[r], box))
            fonts[r] = fontInLines(wheel->item(r)->text(), fonts[r], box);
    }
    for (int r = 0; r < wheel->count(); ++r)
        wheel->item(r)->setFont(fonts[r]);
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
