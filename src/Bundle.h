// The application's resources, found like a bundle's: beside the executable
// (the build tree), then in the installed share/nasscout.
#pragma once

#include <QString>
#include <QStringList>

QStringList ResourceDirectories();
// Replaces the searched directories (tests); an empty list restores the default.
void SetResourceDirectories(const QStringList& directories);
// The first existing "name.type", or an empty text.
QString PathForResource(const QString& name, const QString& type);
