// The window's command line: its own options, with Qt's own (-platform,
// -style, ...) left for QApplication.
#pragma once

#include <QString>
#include <QStringList>

struct WindowCommandLine {
    enum Action { Run, Help, Version, UsageError };
    Action action = Run;
    QString text;            // the help, the version line or the one-line error
    QString language;        // --language, empty when not given
    QString warning;         // one line for stderr, e.g. an unknown --language; empty when none
    int searchInterval = 30; // seconds between background searches; 0 never
};

// arguments[0] is the program.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);
