#include "CliOptions.h"

#include <boost/program_options.hpp>

#include "AddressSweep.h"
#include "SearchTargets.h"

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
        ("rescan,r", po::value<double>()->value_name("SECONDS"), "with --watch: search again every SECONDS")
        ("all,a", "also list devices of other makers, marked as such")
        ("log", po::value<std::string>()->value_name("PREFIX"),
         "write the search log; PREFIX is glued to the dated file name (a directory needs its trailing /)")
        ("single-address", "search without the per-address workers")
        ("quiet,q", "drop the library's own output lines instead of sending them to stderr")
        ("target", po::value<std::vector<std::string>>()->value_name("SPEC"),
         "also search SPEC with every search: an IPv4 address, a host name or a range from /16 to /32 "
         "(repeatable)")
        ("rate", po::value<int>()->value_name("N"),
         "send the searches to targets at most N datagrams per second (10 to 5000, default 500)")
        ("known", "list the remembered devices with the time each was last seen, and exit")
        ("forget", po::value<std::string>()->value_name("ADDRESS|all"),
         "remove a remembered device (or all of them), and exit")
        ("no-remember", "neither read nor write the remembered devices")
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
    if (vm.count("target"))
        o.targets = vm["target"].as<std::vector<std::string>>();
    if (vm.count("rate")) {
        o.rate = vm["rate"].as<int>();
        if (o.rate < nasscout::kMinSweepRate || o.rate > nasscout::kMaxSweepRate) {
            result.action = CliParseResult::UsageError;
            result.error = "--rate must be a whole number from 10 to 5000";
            return result;
        }
    }
    o.noRemember = vm.count("no-remember") != 0;
    o.known = vm.count("known") != 0;
    if (vm.count("forget")) {
        o.forget = true;
        const std::string address = vm["forget"].as<std::string>();
        uint32_t ignored = 0;
        if (address != "all" && !nasscout::ParseIPv4(address, ignored)) {
            result.action = CliParseResult::UsageError;
            result.error = "--forget " + OneLine(address) + ": not an IPv4 address or all";
            return result;
        }
        o.forgetAddress = address == "all" ? "" : address;
    }
    if ((o.known || o.forget) && (o.watch || !o.targets.empty() || o.noRemember || (o.known && o.forget))) {
        result.action = CliParseResult::UsageError;
        result.error = o.known && o.forget
                           ? "--known and --forget cannot go together"
                           : std::string(o.known ? "--known" : "--forget") +
                                 " searches nothing: it takes no --watch, --target or --no-remember";
        return result;
    }
    if (vm.count("rescan")) {
        o.rescanSeconds = vm["rescan"].as<double>();
        if (!std::isfinite(o.rescanSeconds) || o.rescanSeconds <= 0) {
            result.action = CliParseResult::UsageError;
            result.error = "--rescan must be a number of seconds above 0";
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
