/*
 * Keeps the window's state and the user's choices in one QSettings store, each under a fixed key
 * that its reader and writer share. A missing key reads as empty or false. Whatever changes the
 * store ends with sync, so a choice is written out at once and doesn't wait for the program's end.
 */
#include "WindowSettings.h"

#include <QHeaderView>
#include <QSettings>
#include <QWidget>

// Without a file name the store is the platform's usual one for the user; with one it is that INI
// file.
WindowSettings::WindowSettings(const QString& file)
    : m_settings(file.isEmpty()
                     ? std::make_unique<QSettings>(QStringLiteral("nasscout"), QStringLiteral("nasscout"))
                     : std::make_unique<QSettings>(file, QSettings::IniFormat))
{
}

WindowSettings::~WindowSettings() = default;

bool WindowSettings::restore(QWidget& window, QHeaderView& header) const
{
    const QByteArray geometry = m_settings->value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
    const QByteArray columns = m_settings->value(QStringLiteral("window/columns")).toByteArray();
    // False means that no columns were restored, because none were saved or the header rejected
    // them; the geometry may have been restored all the same.
    if (columns.isEmpty() || !header.restoreState(columns))
        return false;
    // Registry order again at each start.
    header.setSortIndicator(-1, Qt::AscendingOrder);
    return true;
}

void WindowSettings::save(const QWidget& window, const QHeaderView& header, bool userSizedColumns)
{
    m_settings->setValue(QStringLiteral("window/geometry"), window.saveGeometry());
    // Without widths set by the user the key is left alone, so columns saved earlier remain.
    if (userSizedColumns)
        m_settings->setValue(QStringLiteral("window/columns"), header.saveState());
    m_settings->sync();
}

QStringList WindowSettings::searchAddresses() const
{
    return m_settings->value(QStringLiteral("searchAddresses")).toStringList();
}

void WindowSettings::keepSearchAddress(const QString& text)
{
    QStringList kept = searchAddresses();
    // Compared as exact text, case included: nas and NAS are kept as two entries.
    if (kept.contains(text))
        return;
    kept.append(text);
    m_settings->setValue(QStringLiteral("searchAddresses"), kept);
    m_settings->sync();
}

bool WindowSettings::showAllStorage() const
{
    return m_settings->value(QStringLiteral("view/showAllStorage"), false).toBool();
}

void WindowSettings::setShowAllStorage(bool on)
{
    m_settings->setValue(QStringLiteral("view/showAllStorage"), on);
    m_settings->sync();
}

QString WindowSettings::language() const { return m_settings->value(QStringLiteral("language")).toString(); }

void WindowSettings::setLanguage(const QString& code)
{
    // The system's language is stored as no key at all, which language reads back as an empty
    // string.
    if (code.isEmpty())
        m_settings->remove(QStringLiteral("language"));
    else
        m_settings->setValue(QStringLiteral("language"), code);
    m_settings->sync();
}
