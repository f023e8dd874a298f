#include "platform/ui/PickerView.h"

#include "platform/ui/TextFit.h"

#include <QLinearGradient>
#include <QListWidget>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QSignalBlocker>

namespace tw {

namespace {

constexpr int kRowFontPixels = 20;
// Rows shrink to this on one line before they take two.
constexpr qreal kLeastOneLinePixels = 14;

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
    const float total = bounds().size.width - 20;
    float fixed = 0;
    int flexible = 0;
    QList<float> widths;
    for (int c = 0; c < numberOfComponents(); ++c) {
        const float w = m_delegate ? m_delegate->widthForComponent(this, c) : 0;
        widths << w;
        fixed += std::max(0.0f, w);
        flexible += w <= 0;
    }
    const float gap = 4;
    const float share = flexible ? std::max(0.0f, total - fixed - gap * float(numberOfComponents() - 1)) / float(flexible) : 0;
    float used = fixed + share * float(flexible) + gap * float(std::max(0, numberOfComponents() - 1));
    float x = 10 + std::max(0.0f, (total - used) / 2);
    for (int c = 0; c < numberOfComponents(); ++c) {
        const float w = widths[c] > 0 ? widths[c] : share;
        m_wheels[c]->setGeometry(int(x), 10, int(w), int(bounds().size.height) - 20);
        fitRows(c);
        x += w + gap;
    }
}

QRectF PickerView::rowTextRect(QListWidget *wheel, int row)
{
    const QRect item = wheel->visualItemRect(wheel->item(row));
    return QRectF(0, 0, wheel->viewport()->width() - 2 * kRowTextMargin, item.height());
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
            font = fontToFit(title, wheel->font(), box, 2);
            wraps = true;
        }
        fonts << font;
    }
    wheel->setWordWrap(wraps);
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
