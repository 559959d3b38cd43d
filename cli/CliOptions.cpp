/*
 * Turns the command line into a CliParseResult and supplies the help and version texts. One option
 * description serves both the parser and the help, so the two list the same options. Parsing goes
 * in two stages: the library splits and converts the arguments, with repeats reduced to the last
 * one in between, and throws on bad input; then the values are checked by hand for ranges and for
 * options that exclude each other. The first problem found ends the parse with a one-line error,
 * and nothing is printed here.
 */
#include "CliOptions.h"

#include <boost/program_options.hpp>

#include "AddressSweep.h"
#include "SearchTargets.h"

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

namespace po = boost::program_options;

namespace {

// --protocols LIST: false with the reason for a list that is not one.
bool ParseProtocols(const std::string& list, DeviceSources& protocols, std::string& error)
{
    // The caller has already put in the default set; clearing it makes the list replace that set,
    // even together with --all.
    protocols = 0;
    std::istringstream in(list);
    std::string name;
    bool any = false;
    while (std::getline(in, name, ',')) {
        any = true;
        DeviceSources source = 0;
        // A name has to match an entry exactly, blanks included: in "vendor, wsd" the second name
        // is " wsd". Naming a protocol twice is harmless, as its bits are merely set again.
        for (const DeviceSourceName& entry : kDeviceSourceNames)
            if (name == entry.name)
                source = entry.source;
        if (source == 0) {
            error = "--protocols: unknown protocol '" + OneLine(name) + "' (vendor, dns-sd, wsd)";
            return false;
        }
        protocols |= source;
    }
    // getline yields no empty last name for "vendor,", so the trailing comma is looked for
    // separately. An empty list leaves any false, which also keeps back() from being called on an
    // empty string.
    if (!any || list.back() == ',') {
        error = "--protocols needs a comma-separated LIST of vendor, dns-sd, wsd";
        return false;
    }
    return true;
}

// Like most tools, a repeated option is no error: its last occurrence counts
// (but for --target, which may name several).
// The earlier ones are still checked, so that a bad value is never silently dropped.
void KeepLastOccurrences(po::parsed_options& parsed)
{
    // Walking from the back, the first time a name turns up is its last occurrence on the command
    // line. With "--rate 20 --rate 50" the 50 is kept and the 20 is only checked.
    std::set<std::string> seen;
    std::vector<po::option> kept;
    for (auto it = parsed.options.rbegin(); it != parsed.options.rend(); ++it) {
        // --target adds up instead: every occurrence counts.
        if (it->string_key.empty() || it->string_key == "target" || seen.insert(it->string_key).second) {
            kept.push_back(*it);
            continue;
        }
        // Storing the dropped occurrence by itself converts its value and throws if that fails, so
        // "--rate x --rate 50" is still an error. The scratch map is thrown away. Only the
        // conversion is checked: an earlier --rate 1 passes, since ranges are tested later on the
        // kept value.
        po::parsed_options alone(parsed.description);
        alone.options.push_back(*it);
        po::variables_map scratch;
        po::store(alone, scratch);
    }
    // The kept options were gathered back to front; reversing them restores the order of the
    // command line, and with it the order of the targets.
    parsed.options.assign(kept.rbegin(), kept.rend());
}

// No option has a default value here, so vm.count() tells whether the user gave it; the defaults
// live in CliOptions and are repeated by hand in these texts. Each value type must match the
// as<>() call in ParseCliOptions, which runs outside the try block, where a mismatch would throw
// to the caller.
po::options_description Described()
{
    po::options_description desc("Options");
    // clang-format off
    desc.add_options()
        ("timeout,t", po::value<double>()->value_name("SECONDS"),
         "listen exactly this long after the search (decimals allowed; not with --watch); without it the "
         "listing ends once no device that answers within the search's 3 s can still be missing")
        ("count,n", po::value<long long>()->value_name("N"),
         "end the listing as soon as N devices are listed (with --all, rows of every kind; not with --watch)")
        ("json,j", "print the list as one JSON array; with --watch one JSON object per line")
        ("watch,w", "keep running and print every change of the list (+ added, = changed, - removed)")
        ("rescan,r", po::value<double>()->value_name("SECONDS"),
         "with --watch: search again every SECONDS (default 30, 0: never) and drop a device that answered "
         "neither of the last two searches")
        ("publish", "with --watch: announce each device over DNS-SD through avahi-daemon, so that file "
                    "managers list it, until it leaves")
        ("all,a", "also list devices of other makers and those found over DNS-SD and WS-Discovery, marked as "
                  "such")
        ("protocols", po::value<std::string>()->value_name("LIST"),
         "list the devices found by exactly these protocols, comma-separated: vendor (the makers' own "
         "protocols), dns-sd (needs avahi-daemon running), wsd (WS-Discovery, as Windows finds shares; "
         "needs nothing running)")
        ("no-legend", "print the tables without their header line")
        ("log", po::value<std::string>()->value_name("PREFIX"),
         "write the search log; PREFIX is an existing directory or is glued to the dated file name")
        ("single-address", "search without the per-address workers")
        ("verbose,v", "show the library's own output lines on stderr")
        ("quiet,q", "does nothing: quiet is the default")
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

} // namespace

// Works on its own copy and replaces character by character, so the length stays the same and
// "\r\n" becomes two blanks.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The action starts as Run and remains so only when every check passes. After a usage error the
// options may be half filled, so callers must look at the action first.
CliParseResult ParseCliOptions(int argc, const char* const* argv)
{
    CliParseResult result;
    po::variables_map vm;
    try {
        // No abbreviations: a script's "--time" must not silently mean something else later.
        int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
        // No positional arguments: an empty description makes any of them an error.
        po::positional_options_description none;
        // The parsed options point into the description: it has to outlive them.
        const po::options_description described = Described();
        po::parsed_options parsed =
            po::command_line_parser(argc, argv).options(described).positional(none).style(style).run();
        // Has to come before the store, which refuses a second occurrence of an option that takes
        // a single value.
        KeepLastOccurrences(parsed);
        po::store(parsed, vm);
        po::notify(vm);
    } catch (const std::exception& e) {
        result.action = CliParseResult::UsageError;
        result.error = OneLine(e.what());
        return result;
    }

    // Looked at after parsing but before the checks by hand: --help with an unknown option is a
    // usage error, while --help --rate 1 shows the help. Help wins over version when both are
    // given.
    if (vm.count("help")) {
        result.action = CliParseResult::Help;
        return result;
    }
    if (vm.count("version")) {
        result.action = CliParseResult::Version;
        return result;
    }

    // The flags are read first because later checks depend on them: --publish, --timeout, --count,
    // --known, --forget and --rescan all look at watch.
    CliOptions& o = result.options;
    o.json = vm.count("json") != 0;
    o.watch = vm.count("watch") != 0;
    o.all = vm.count("all") != 0;
    o.protocols = o.all ? (kSourceVendor | kStandardSources) : kSourceVendor;
    if (vm.count("protocols") &&
        !ParseProtocols(vm["protocols"].as<std::string>(), o.protocols, result.error)) {
        result.action = CliParseResult::UsageError;
        return result;
    }
    o.noLegend = vm.count("no-legend") != 0;
    o.singleAddress = vm.count("single-address") != 0;
    o.verbose = vm.count("verbose") != 0;
    o.publish = vm.count("publish") != 0;
    if (o.publish && !o.watch) {
        result.action = CliParseResult::UsageError;
        result.error = "--publish only works with --watch";
        return result;
    }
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
        if (o.watch) {
            result.action = CliParseResult::UsageError;
            result.error = "--timeout does not work with --watch";
            return result;
        }
        o.timeoutSeconds = vm["timeout"].as<double>();
        // The finiteness test is needed besides the sign test: NaN compares false with everything,
        // so "< 0" alone would let it through. Zero is allowed.
        if (!std::isfinite(*o.timeoutSeconds) || *o.timeoutSeconds < 0) {
            result.action = CliParseResult::UsageError;
            result.error = "--timeout must be a number of seconds, 0 or more";
            return result;
        }
    }
    if (vm.count("count")) {
        if (o.watch) {
            result.action = CliParseResult::UsageError;
            result.error = "--count does not work with --watch";
            return result;
        }
        // Read as a signed number so that --count=-1 arrives as -1 and is refused, instead of
        // turning into a huge unsigned count. Zero is refused too, since a count of 0 in
        // CliOptions means no such end.
        const long long count = vm["count"].as<long long>();
        if (count < 1) {
            result.action = CliParseResult::UsageError;
            result.error = "--count must be a whole number, 1 or more";
            return result;
        }
        o.count = static_cast<std::size_t>(count);
    }
    // The targets are passed on as typed; a malformed one is not noticed here.
    if (vm.count("target"))
        o.targets = vm["target"].as<std::vector<std::string>>();
    if (vm.count("rate")) {
        o.rate = vm["rate"].as<int>();
        // Both limits are themselves allowed. The message and the help text spell them out as
        // digits, so they have to change along with the constants.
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
        // The parsed number is not used; parsing only proves that the text is an address, and the
        // text itself is what gets passed on.
        uint32_t ignored = 0;
        if (address != "all" && !nasscout::ParseIPv4(address, ignored)) {
            result.action = CliParseResult::UsageError;
            result.error = "--forget " + OneLine(address) + ": not an IPv4 address or all";
            return result;
        }
        // Empty stands for all of them, so the forget flag is what tells "all" from an option that
        // was not given.
        o.forgetAddress = address == "all" ? "" : address;
    }
    // Both options work on the remembered devices alone, so whatever steers a search or turns that
    // memory off contradicts them. Giving both gets its own message, even if --watch is there as
    // well.
    if ((o.known || o.forget) && (o.watch || !o.targets.empty() || o.noRemember || (o.known && o.forget))) {
        result.action = CliParseResult::UsageError;
        result.error = o.known && o.forget
                           ? "--known and --forget cannot go together"
                           : std::string(o.known ? "--known" : "--forget") +
                                 " searches nothing: it takes no --watch, --target or --no-remember";
        return result;
    }
    if (vm.count("rescan")) {
        // The value is checked before the mode, so --rescan=-5 without --watch complains about the
        // number. Without the option the 30 seconds from CliOptions stay.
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

// Only the option list is generated; the JSON keys and exit statuses are prose that must be kept
// in step by hand with the code producing them, such as ListOnce returning 1 for an empty listing.
std::string CliUsageText()
{
    std::ostringstream text;
    text << "Usage: nasscout-cli [options]\n"
            "Searches the local network for storage devices and lists them, sorted by IP address:\n"
            "host name, IP address and device type.\n\n"
         << Described()
         << "\nWith --json a listing is one array of objects with the keys id, ip, host, product,\n"
            "extra, serverVersion, factory, type (1, 2 or 4), kind (\"answer\", \"alive\", \"goodbye\"\n"
            "or \"unknown\"), ttl and sources (\"vendor\", \"dns-sd\", \"wsd\": what found the\n"
            "device), and with --all or --protocols dns-sd or wsd accepted (false for another maker\n"
            "or a device found over DNS-SD or WS-Discovery alone). With\n"
            "--watch --json every change is one such object on a line of its own (JSON Lines)\n"
            "with the keys event (\"added\", \"changed\" or \"removed\") and time (RFC 3339).\n\n"
            "Exit status: 0 when a device was listed (always 0 with --watch), 1 when none,\n"
            "2 for a usage error (also a --log directory that is missing or not writable),\n"
            "3 when the results could not be written, 4 when a --target name could not be\n"
            "looked up. A stop signal (SIGINT, SIGTERM) during a listing ends the search\n"
            "early and lists what was found so far.\n";
    return text.str();
}

std::string CliVersionText() { return std::string("nasscout-cli ") + NASSCOUT_VERSION + "\n"; }
