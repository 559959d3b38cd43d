/*
 * Joins a device's non-empty details into one line of "caption: value" parts with middle dots
 * between them, or clears the label when there is no row.
 */
#include "DetailsLine.h"

#include "Captions.h"
#include "DeviceRowModel.h"

#include <QLabel>
#include <QStringList>

void DetailsLine::show(const DeviceRow* row, const CaptionTable* captions)
{
    if (row == nullptr) {
        m_field->clear();
        return;
    }
    QStringList parts;
    // An empty value drops its caption as well, so no caption stands alone and no separator is
    // doubled.
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts.append(CaptionText(captions, key) + QStringLiteral(": ") + value);
    };
    add("Details Maker", row->factory);
    add("Details Product", row->DeviceType);
    add("Details Firmware", row->serverVersion);
    add("Details Extra", row->extra);
    add("Details ID", row->id);
    add("Details Found By", row->foundBy);
    m_field->setText(parts.join(QStringLiteral("  \u00B7  ")));
}
