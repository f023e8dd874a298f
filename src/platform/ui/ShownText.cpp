/*
 * Turns live widgets into lists of the text they display. shownTexts matches one widget against a
 * chain of types and records text, rectangle, font and line limit, passing each string through
 * plainText so that results compare alike. Item views hand over to addItemTexts, which asks the
 * model instead of child widgets. collectShownWidgets supplies the widgets to ask: it walks the
 * child tree and uses embeddedCanvases to step into graphics scenes.
 */
#include "platform/ui/ShownText.h"

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

namespace tw {

QString plainText(QString text)
{
    // Drops an ampersand unless another one follows it: "&File" becomes "File", while "A && B"
    // keeps the first of the pair and becomes "A & B".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.simplified();
}

namespace {

QRect toRect(CGRect r) { return QRect(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)); }

void addItemTexts(QAbstractItemView *items, QList<ShownText> &texts)
{
    QAbstractItemModel *model = items->model();
    // Read by name because QAbstractItemView itself has no wordWrap; a view class without the
    // property yields an invalid variant, which counts as false.
    const bool wraps = items->property("wordWrap").toBool();
    std::function<void(const QModelIndex &)> rows = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QModelIndex index = model->index(r, c, parent);
                const QString text = plainText(index.data(Qt::DisplayRole).toString());
                // The row's title stands clear of its edges (PickerView's margin).
                const QRect rect = items->visualRect(index).adjusted(4, 0, -4, 0);
                // An index that is not laid out has an invalid rectangle, and so does a cell of 8
                // pixels or less once the margins are off.
                if (text.isEmpty() || !rect.isValid())
                    continue;
                const QVariant font = index.data(Qt::FontRole);
                // visualRect answers in viewport coordinates, so the viewport is recorded as the
                // widget, not the item view.
                texts.append(
                    {items->viewport(), rect, text, font.isValid() ? font.value<QFont>() : items->font(), wraps ? 0 : 1, true});
            }
        }
    };
    rows(items->rootIndex());
}

} // namespace

// Only the first matching type counts. The toolkit's own controls come before the Qt classes
// because they report the fitted font and title rectangle.
QList<ShownText> shownTexts(QWidget *w)
{
    QList<ShownText> texts;
    auto add = [&](const QString &text, QRect rect, const QFont &font, int lines = 1, bool mustFit = true) {
        if (!plainText(text).isEmpty())
            texts.append({w, rect, plainText(text), font, lines, mustFit});
    };
    if (auto *label = qobject_cast<Label *>(w))
        add(label->text(), w->rect(), widgetFont(label->fittedFont()), label->numberOfLines());
    else if (auto *button = qobject_cast<Button *>(w))
        add(button->currentTitle(), button->titleRect(), widgetFont(button->fittedFont()));
    else if (auto *segments = qobject_cast<SegmentedControl *>(w)) {
        for (int i = 0; i < segments->numberOfSegments(); ++i)
            add(segments->titleForSegmentAtIndex(i), toRect(segments->titleRectForSegment(i)), segments->titleFontForSegment(i));
    } else if (auto *qbutton = qobject_cast<QAbstractButton *>(w))
        add(qbutton->text(), w->rect().adjusted(kButtonTextMargin, 0, -kButtonTextMargin, 0), w->font());
    else if (auto *qlabel = qobject_cast<QLabel *>(w))
        add(qlabel->text(), w->contentsRect(), w->font(), qlabel->wordWrap() ? 0 : 1);
    else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        add(edit->text(), w->rect(), w->font(), 1, false);
        if (edit->text().isEmpty())
            add(edit->placeholderText(), w->rect(), w->font(), 1, false);
    } else if (auto *text = qobject_cast<QTextEdit *>(w))
        add(text->toPlainText(), w->rect(), w->font(), 0, false);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        add(text->toPlainText(), w->rect(), w->font(), 0, false);
    else if (auto *items = qobject_cast<QAbstractItemView *>(w); items && items->model())
        addItemTexts(items, texts);
    // Added on top of whatever the chain found, so a widget may be listed twice.
    add(w->accessibleName(), w->rect(), w->font(), 1, false);
    return texts;
}

QList<QWidget *> embeddedCanvases(QWidget *w)
{
    QList<QWidget *> out;
    auto *view = qobject_cast<QGraphicsView *>(w);
    if (!view || !view->scene())
        return out;
    for (QGraphicsItem *item : view->scene()->items(Qt::DescendingOrder)) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (proxy && proxy->isVisible() && proxy->widget())
            out.append(proxy->widget());
    }
    return out;
}

// A hidden widget ends the walk for its whole subtree, and child windows are left out.
void collectShownWidgets(QWidget *w, QList<QWidget *> &out)
{
    if (!w->isVisible())
        return;
    out.append(w);
    for (QObject *child : w->children()) {
        auto *cw = qobject_cast<QWidget *>(child);
        if (cw && !cw->isWindow())
            collectShownWidgets(cw, out);
    }
    // A widget held by a graphics proxy is not a child of the view, so children() does not reach
    // it.
    for (QWidget *canvas : embeddedCanvases(w))
        collectShownWidgets(canvas, out);
}

} // namespace tw
