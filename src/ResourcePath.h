// The application's resources: first the program's own, in the share/nasscout
// of the prefix the executable was installed to or beside the executable (the
// build tree), then share/nasscout in the XDG data directories
// (QStandardPaths), then the configured install directory.
#pragma once

#include <QString>

// The first existing "name.type", or an empty text.
QString PathForResource(const QString& name, const QString& type);
// The same for a program in programDirectory.
QString PathForResourceFrom(const QString& programDirectory, const QString& name, const QString& type);
