/*
 * Turns the argument list into one result that says what to do: run, print the help or the
 * version, or report a usage error. Qt's own options are first dropped from a copy of the list, as
 * the parser would refuse them as unknown; the caller's list stays whole. The checks run in a
 * fixed order and the first that applies decides. Printing and exiting are left to the caller.
 */
#include "CommandLine.h"

#include "PreferredLanguage.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// QGuiApplication's and QApplication's own options: those that take a value,
// then those that do not. Either dash form is accepted, as Qt accepts it.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
    QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
    QStringLiteral("display"),         QStringLiteral("name"),
    QStringLiteral("session"),         QStringLiteral("style"),
    QStringLiteral("stylesheet"),      QStringLiteral("qmljsdebugger")};
const QStringList kQtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                              QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};

// The option's name without its dashes and "=value", or empty for no option.
QString QtOptionName(const QString& argument)
{
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
        return {};
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // Without a "=" indexOf gives -1, and left(-1) keeps the whole string: "-style" gives "style",
    // as does "--style=fusion".
    return name.left(name.indexOf(QLatin1Char('=')));
}

QStringList WithoutQtOptions(const QStringList& arguments)
{
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The program's path is exempt, so it is kept even if it begins with a dash. An empty name
        // is in neither list.
        const QString name = i == 0 ? QString() : QtOptionName(argument);
        if (kQtFlags.contains(name))
            continue;
        if (kQtOptionsWithValue.contains(name)) {
            // {"nasscout", "-style", "fusion", "--language", "ja"} becomes {"nasscout",
            // "--language", "ja"}: a value left behind would be refused as a positional argument.
            // At the end of the list the extra step just ends the loop.
            if (!argument.contains(QLatin1Char('=')))
                ++i; // its value
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments)
{
    WindowCommandLine result;
    const QString program =
        arguments.isEmpty() ? QStringLiteral("nasscout") : QFileInfo(arguments.front()).fileName();

    QCommandLineParser parser;
    // Described in the help text below.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    // The value name makes the parser require a value, so a bare --language at the end is an
    // error.
    const QCommandLineOption language(QStringLiteral("language"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption interval(QStringLiteral("search-interval"), QString(),
                                      QStringLiteral("SECONDS"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(language);
    parser.addOption(interval);

    auto usageError = [&](const QString& message) {
        result.action = WindowCommandLine::UsageError;
        result.text = program + QStringLiteral(": ") + message + QStringLiteral(" (try --help)");
        return result;
    };
    // parse, unlike process, reports a failure instead of ending the program; simplified folds the
    // message onto one line.
    if (!parser.parse(WithoutQtOptions(arguments)))
        return usageError(parser.errorText().simplified());
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().front()));
    // Help wins over the version when both are given, and over a bad interval, whose range is
    // checked last: "--help --search-interval 99999" prints the help. An unknown option or a stray
    // word has already been refused.
    if (parser.isSet(help)) {
        result.action = WindowCommandLine::Help;
        result.text =
            QStringLiteral("Usage: %1 [options]\n").arg(program) +
            QStringLiteral("Finds network storage devices on the local network and opens a found device's\n"
                           "web page (Log In) or file share (My storage).\n\n"
                           "Options:\n"
                           "  -h, --help                 show this help and exit\n"
                           "  --version                  show the version and exit\n"
                           "  --language CODE            use CODE (zh-Hans, zh-Hant, ja, en) before the\n"
                           "                             languages of the environment\n"
                           "  --search-interval SECONDS  after the first search, search again every SECONDS\n"
                           "                             seconds (default 30, 0 never)\n\n"
                           "Qt's own options (-platform, -style, -geometry, ...) are accepted too.\n");
        return result;
    }
    if (parser.isSet(version)) {
        result.action = WindowCommandLine::Version;
        result.text = QStringLiteral("nasscout " NASSCOUT_VERSION "\n");
        return result;
    }
    result.language = parser.value(language);
    // A code without captions of its own gets the English ones: said once, not left to be guessed.
    if (!result.language.isEmpty() && result.language != QLatin1String("en") &&
        LanguageResourceName(result.language.toStdString()) == "XML_en")
        result.warning = QStringLiteral("%1: unknown language '%2', using English (languages: en, zh-Hans, "
                                        "zh-Hant, ja)")
                             .arg(program, result.language);
    // Without the option the default of 30 stays. toInt clears ok for text such as "1.5" or a
    // number too large for an int; 86400 passes and 86401 does not.
    if (parser.isSet(interval)) {
        bool ok = false;
        result.searchInterval = parser.value(interval).toInt(&ok);
        if (!ok || result.searchInterval < 0 || result.searchInterval > 86400)
            return usageError(QStringLiteral("--search-interval takes whole seconds from 0 to 86400"));
    }
    return result;
}
