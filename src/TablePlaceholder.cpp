/*
 * Lays a centred, word-wrapped label over a table's viewport and resizes it with the viewport by
 * watching that widget's events.
 */
#include "TablePlaceholder.h"

#include <QAbstractScrollArea>
#include <QEvent>

TablePlaceholder::TablePlaceholder(QAbstractScrollArea* table) : QLabel(table->viewport())
{
    setObjectName(QStringLiteral("placeholderField"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setMargin(12);
    hide();
    table->viewport()->installEventFilter(this);
}

bool TablePlaceholder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The base class does not consume the event, so the viewport still handles its own resize.
    return QLabel::eventFilter(watched, event);
}
