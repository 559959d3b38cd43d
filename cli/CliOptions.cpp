#include "CliOptions.h"

#include <boost/program_options.hpp>

#include <cmath>
#include <sstream>

namespace po = boost::program_options;

namespace {

po::options_description Described()
{
    po::options_description desc("Options");
    // clang-format off
    desc.add_options()
        ("timeout,t", po::value<double>()->value_name("SECONDS"),
         "how long to listen after the search (default 5, decimals allowed; not used with --watch)")
        ("json,j", "print the list as one JSON array")
        ("watch,w", "keep running and print every change of the list (+ added, = changed, - removed)")
        ("rescan,r", po::value<double>()->value_name("SECONDS"),
         "with --watch: search again every SECONDS (default 30, 0: never) and drop a device that answered "
         "neither of the last two searches")
        ("all,a", "also list devices of other makers, marked as such")
        ("log", po::value<std::string>()->value_name("PREFIX"),
         "write the search log; PREFIX is glued to the dated file name (a directory needs its trailing /)")
        ("single-address", "search without the per-address workers")
        ("quiet,q", "drop the library's own output lines instead of sending them to stderr")
        ("help,h", "show this help and exit")
        ("version", "show the version and exit");
    // clang-format on
    return desc;
}

// One line: program_options messages never contain a line break, but a bad
// argument could.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

CliParseResult ParseCliOptions(int argc, const char* const* argv)
{
    CliParseResult result;
    po::variables_map vm;
    try {
        // No abbreviations: a script's "--time" must not silently mean something else later.
        int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
        // No positional arguments: an empty description makes any of them an error.
        po::positional_options_description none;
        po::store(
            po::command_line_parser(argc, argv).options(Described()).positional(none).style(style).run(), vm);
        po::notify(vm);
    } catch (const std::exception& e) {
        result.action = CliParseResult::UsageError;
        result.error = OneLine(e.what());
        return result;
    }

    if (vm.count("help")) {
        result.action = CliParseResult::Help;
        return result;
    }
    if (vm.count("version")) {
        result.action = CliParseResult::Version;
        return result;
    }

    CliOptions& o = result.options;
    o.json = vm.count("json") != 0;
    o.watch = vm.count("watch") != 0;
    o.all = vm.count("all") != 0;
    o.singleAddress = vm.count("single-address") != 0;
    o.quiet = vm.count("quiet") != 0;
    if (vm.count("log")) {
        o.logEnable = true;
        o.logPrefix = vm["log"].as<std::string>();
        if (o.logPrefix.empty()) {
            result.action = CliParseResult::UsageError;
            result.error = "--log needs a non-empty PREFIX";
            return result;
        }
    }
    if (vm.count("timeout")) {
        o.timeoutSeconds = vm["timeout"].as<double>();
        if (!std::isfinite(o.timeoutSeconds) || o.timeoutSeconds < 0) {
            result.action = CliParseResult::UsageError;
            result.error = "--timeout must be a number of seconds, 0 or more";
            return result;
        }
    }
    if (vm.count("rescan")) {
        o.rescanSeconds = vm["rescan"].as<double>();
        if (!std::isfinite(o.rescanSeconds) || o.rescanSeconds < 0) {
            result.action = CliParseResult::UsageError;
            result.error = "--rescan must be a number of seconds, 0 (never) or more";
            return result;
        }
        if (!o.watch) {
            result.action = CliParseResult::UsageError;
            result.error = "--rescan only works with --watch";
            return result;
        }
    }
    return result;
}

std::string CliUsageText()
{
    std::ostringstream text;
    text << "Usage: nasscout-cli [options]\n"
            "Searches the local network for storage devices and lists them: host name, IP address\n"
            "and device type. Exit status: 0 when a device was listed (always 0 with --watch),\n"
            "1 when none, 2 for a usage error.\n\n"
         << Described();
    return text.str();
}

std::string CliVersionText() { return std::string("nasscout-cli ") + NASSCOUT_VERSION + "\n"; }
