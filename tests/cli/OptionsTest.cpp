/*
 * Runs ParseCliOptions over a table of command lines and compares the outcome with what each case
 * expects. A case that should run describes its options as the defaults plus a few changes, so an
 * argument that disturbs some other compared option fails too. A usage error is checked by a
 * telling part of its message, and help and version by the action alone. A last test looks for the
 * options and some fixed phrases in the usage text.
 */
#include "CliOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line and its outcome. The arguments leave out the program name, which the test puts
// in front, and name becomes part of the GoogleTest name, so it must be unique and made of
// letters, digits or underscores.
struct OptionCase {
    const char* name;
    std::vector<const char*> args;
    CliParseResult::Action action;
    CliOptions expected;   // compared when action is Run
    const char* errorPart; // for UsageError: part of the one-line reason
};

// Starts from the defaults, so a case states only what its arguments change. The parameter is a
// plain function pointer, so the lambdas passed here can't capture anything.
CliOptions With(void (*change)(CliOptions&))
{
    CliOptions o;
    change(o);
    return o;
}

// Lets GoogleTest show a case by its name in messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const OptionCase& c) { return out << c.name; }

// Must stay above the INSTANTIATE_TEST_SUITE_P that reads it. Limits come in pairs, one value that
// is taken and one just past it: --rate accepts 10 and 5000 and refuses 9 and 5001.
const std::vector<OptionCase> kCases = {
    {"Defaults", {}, CliParseResult::Run, CliOptions(), ""},
    {"ShortForms",
     {"-j", "-w", "-r", "3", "-a", "-v"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.json = o.watch = o.all = o.verbose = true;
         // -a widens the protocols as well, although --protocols isn't given.
         o.protocols = kSourceVendor | kStandardSources;
         o.rescanSeconds = 3;
     }),
     ""},
    {"LongForms",
     {"--json", "--watch", "--rescan", "1.5", "--all", "--log", "/tmp/x/", "--single-address", "--verbose"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // --log sets two fields: the switch here and the prefix below.
         o.json = o.watch = o.all = o.verbose = o.singleAddress = o.logEnable = true;
         o.protocols = kSourceVendor | kStandardSources;
         o.rescanSeconds = 1.5;
         o.logPrefix = "/tmp/x/";
     }),
     ""},
    {"GroupedAndAttached",
     {"-jv", "-t0.5"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // "-jv" is two switches in one argument, and "-t0.5" carries its value without a space.
         o.json = o.verbose = true;
         o.timeoutSeconds = 0.5;
     }),
     ""},
    {"ZeroTimeout", {"-t", "0"}, CliParseResult::Run, With([](CliOptions& o) { o.timeoutSeconds = 0; }), ""},
    {"Count", {"-n", "3"}, CliParseResult::Run, With([](CliOptions& o) { o.count = 3; }), ""},
    {"CountWithTimeout",
     {"--count=1", "-t", "9"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.count = 1;
         // A count and a timeout may be given together, while either of them with --watch is a
         // usage error.
         o.timeoutSeconds = 9;
     }),
     ""},
    {"ZeroCount", {"-n", "0"}, CliParseResult::UsageError, CliOptions(), "--count"},
    {"NegativeCount", {"--count=-2"}, CliParseResult::UsageError, CliOptions(), "--count"},
    {"FractionalCount", {"-n", "1.5"}, CliParseResult::UsageError, CliOptions(), "1.5"},
    {"CountWithWatch", {"-w", "-n", "2"}, CliParseResult::UsageError, CliOptions(), "--watch"},
    {"ShortHelp", {"-h"}, CliParseResult::Help, CliOptions(), ""},
    {"LongHelp", {"--json", "--help"}, CliParseResult::Help, CliOptions(), ""},
    {"Version", {"--version"}, CliParseResult::Version, CliOptions(), ""},
    {"UnknownOption", {"--bogus"}, CliParseResult::UsageError, CliOptions(), "--bogus"},
    {"NoAbbreviations", {"--time", "3"}, CliParseResult::UsageError, CliOptions(), "--time"},
    {"MissingValue", {"-t"}, CliParseResult::UsageError, CliOptions(), "missing"},
    {"NotANumber", {"-t", "abc"}, CliParseResult::UsageError, CliOptions(), "abc"},
    {"TrailingGarbage", {"-t", "5s"}, CliParseResult::UsageError, CliOptions(), "5s"},
    {"NegativeTimeout", {"--timeout=-1"}, CliParseResult::UsageError, CliOptions(), "--timeout"},
    {"NanTimeout", {"-t", "nan"}, CliParseResult::UsageError, CliOptions(), "--timeout"},
    {"InfiniteTimeout", {"-t", "inf"}, CliParseResult::UsageError, CliOptions(), "--timeout"},
    {"RescanWithoutWatch", {"-r", "5"}, CliParseResult::UsageError, CliOptions(), "--watch"},
    {"TimeoutWithWatch", {"-t", "2", "-w"}, CliParseResult::UsageError, CliOptions(), "--watch"},
    {"LongTimeoutWithWatch",
     {"--watch", "--timeout=0"},
     CliParseResult::UsageError,
     CliOptions(),
     "--timeout"},
    {"NoLegend",
     {"--no-legend", "-t", "1"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.noLegend = true;
         o.timeoutSeconds = 1;
     }),
     ""},
    {"NoLegendWithKnown",
     {"--known", "--no-legend"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.known = o.noLegend = true; }),
     ""},
    {"ZeroRescanMeansNever",
     {"-w", "-r", "0"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.watch = true;
         // Zero is a value of its own and is kept as given, while -1 is refused. Without -w even a
         // valid value such as 5 is an error.
         o.rescanSeconds = 0;
     }),
     ""},
    {"NegativeRescan", {"-w", "-r", "-1"}, CliParseResult::UsageError, CliOptions(), "--rescan"},
    {"Publish",
     {"-w", "--publish"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.watch = o.publish = true; }),
     ""},
    {"PublishWithoutWatch", {"--publish"}, CliParseResult::UsageError, CliOptions(), "--watch"},
    {"PositionalArgument", {"devices"}, CliParseResult::UsageError, CliOptions(), "positional"},
    {"QuietChangesNothing",
     {"-q", "--quiet", "-jq"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.json = true; }),
     ""},
    {"RepeatedSwitches",
     {"-v", "-v", "--json", "-j", "-wa", "-w"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // Repeating a switch is no error and doesn't turn it off again, whether it comes alone,
         // in its long form or in a group such as "-wa".
         o.verbose = o.json = o.watch = o.all = true;
         o.protocols = kSourceVendor | kStandardSources;
     }),
     ""},
    {"RepeatedValueLastCounts",
     {"-t", "1", "--timeout=2", "--log", "/a/", "--log", "/b/"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // The last value replaces the earlier ones, in the short or the long form. The earlier
         // ones are still checked: "-t abc -t 1" fails on abc.
         o.timeoutSeconds = 2;
         o.logEnable = true;
         o.logPrefix = "/b/";
     }),
     ""},
    {"RepeatedBadValueStillChecked",
     {"-t", "abc", "-t", "1"},
     CliParseResult::UsageError,
     CliOptions(),
     "abc"},
    {"SwitchWithValue", {"--json=yes"}, CliParseResult::UsageError, CliOptions(), "--json"},
    {"EmptyLogPrefix", {"--log", ""}, CliParseResult::UsageError, CliOptions(), "--log"},
    // Targets are kept as given: names are resolved later, once.
    {"Targets",
     {"--target", "10.1.2.3", "--target=nas.lan", "--target", "10.1.0.0/16", "--rate", "5000",
      "--no-remember"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // --target collects its values in the order given, unlike --timeout or --log, where the
         // last one replaces the others. An address, a name and a range are all taken as text.
         o.targets = {"10.1.2.3", "nas.lan", "10.1.0.0/16"};
         o.rate = 5000;
         o.noRemember = true;
     }),
     ""},
    {"SlowestRate", {"--rate", "10"}, CliParseResult::Run, With([](CliOptions& o) { o.rate = 10; }), ""},
    {"RateTooLow", {"--rate", "9"}, CliParseResult::UsageError, CliOptions(), "--rate"},
    {"RateTooHigh", {"--rate", "5001"}, CliParseResult::UsageError, CliOptions(), "--rate"},
    {"RateZero", {"--rate", "0"}, CliParseResult::UsageError, CliOptions(), "--rate"},
    {"RateFraction", {"--rate", "2.5"}, CliParseResult::UsageError, CliOptions(), "2.5"},
    {"Known",
     {"--known", "-j"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.known = o.json = true; }),
     ""},
    {"ForgetAddress",
     {"--forget", "10.1.2.3"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // With an address both fields are set; "all" sets only forget and leaves forgetAddress at
         // its default, which is how the two are told apart. A name such as nas.lan is refused
         // here, although --target takes it.
         o.forget = true;
         o.forgetAddress = "10.1.2.3";
     }),
     ""},
    {"ForgetAll", {"--forget", "all"}, CliParseResult::Run, With([](CliOptions& o) { o.forget = true; }), ""},
    {"ForgetName", {"--forget", "nas.lan"}, CliParseResult::UsageError, CliOptions(), "nas.lan"},
    {"KnownAndForget", {"--known", "--forget", "all"}, CliParseResult::UsageError, CliOptions(), "--forget"},
    {"KnownWithTarget",
     {"--known", "--target", "10.1.2.3"},
     CliParseResult::UsageError,
     CliOptions(),
     "--known"},
    {"ForgetWhileWatching", {"--forget", "all", "-w"}, CliParseResult::UsageError, CliOptions(), "--forget"},
    {"KnownWithoutMemory", {"--known", "--no-remember"}, CliParseResult::UsageError, CliOptions(), "--known"},
    // Standard-protocol rows are asked for: by --all, or by naming the protocols.
    {"AllAddsStandardSources",
     {"--all"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.all = true;
         // Spelled out instead of using kStandardSources. ShortForms expects that constant for the
         // same switch, so the two cases together require it to stand for exactly DNS-SD and WSD.
         o.protocols = kSourceVendor | kSourceDnsSd | kSourceWsd;
     }),
     ""},
    {"ProtocolsDnsSdAlone",
     {"--protocols", "dns-sd"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.protocols = kSourceDnsSd; }),
     ""},
    {"ProtocolsVendorWithAll",
     {"-a", "--protocols=vendor"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         // An explicit --protocols wins over the widening by -a, which still sets all.
         o.all = true;
         o.protocols = kSourceVendor;
     }),
     ""},
    {"ProtocolsBoth",
     {"--protocols", "dns-sd,vendor"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.protocols = kSourceVendor | kSourceDnsSd; }),
     ""},
    {"ProtocolsWsdAlone",
     {"--protocols", "wsd"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.protocols = kSourceWsd; }),
     ""},
    {"ProtocolsAllThree",
     {"--protocols", "wsd,vendor,dns-sd"},
     CliParseResult::Run,
     With([](CliOptions& o) { o.protocols = kSourceVendor | kSourceDnsSd | kSourceWsd; }),
     ""},
    {"ProtocolsUnknown", {"--protocols", "upnp"}, CliParseResult::UsageError, CliOptions(), "'upnp'"},
    {"ProtocolsCaseMatters", {"--protocols", "DNS-SD"}, CliParseResult::UsageError, CliOptions(), "'DNS-SD'"},
    {"ProtocolsEmpty", {"--protocols", ""}, CliParseResult::UsageError, CliOptions(), "--protocols"},
    {"ProtocolsEmptyItem", {"--protocols", "vendor,,dns-sd"}, CliParseResult::UsageError, CliOptions(), "''"},
    {"ProtocolsTrailingComma",
     {"--protocols", "vendor,"},
     CliParseResult::UsageError,
     CliOptions(),
     "--protocols"},
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, Parse)
{
    const OptionCase& c = GetParam();
    // Parsing starts after the program name, so a first element is needed even for the case
    // without arguments. Unlike the argv of main, this array has no null pointer after the last
    // argument, so the parser must go by the count.
    std::vector<const char*> argv{"nasscout-cli"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CliParseResult r = ParseCliOptions(static_cast<int>(argv.size()), argv.data());
    // Stops here on a mismatch, since the checks below depend on the action; the parser's message
    // is printed to show why it differed.
    ASSERT_EQ(c.action, r.action) << r.error;
    if (c.action == CliParseResult::UsageError) {
        // The part is mostly the option or value at fault. For "vendor,,dns-sd" it is '', so the
        // message has to quote the empty item itself.
        EXPECT_NE(std::string::npos, r.error.find(c.errorPart)) << r.error;
        EXPECT_EQ(std::string::npos, r.error.find('\n')) << r.error;
        return;
    }
    // Help and Version leave the options uncompared: LongHelp also passes --json, yet its expected
    // options are the plain defaults.
    if (c.action != CliParseResult::Run)
        return;
    // Compared field by field, so that a failure names the option. A field added to CliOptions
    // stays unchecked until it gets a line here.
    const CliOptions& e = c.expected;
    const CliOptions& o = r.options;
    // Not given is not 0: without -t the listing ends by its rule.
    EXPECT_EQ(e.timeoutSeconds.has_value(), o.timeoutSeconds.has_value());
    // Reading an empty optional is undefined, and a value on one side only has already been
    // reported by the check above.
    if (e.timeoutSeconds && o.timeoutSeconds) {
        EXPECT_DOUBLE_EQ(*e.timeoutSeconds, *o.timeoutSeconds);
    }
    EXPECT_EQ(e.count, o.count);
    EXPECT_EQ(e.json, o.json);
    EXPECT_EQ(e.watch, o.watch);
    EXPECT_DOUBLE_EQ(e.rescanSeconds, o.rescanSeconds);
    EXPECT_EQ(e.all, o.all);
    EXPECT_EQ(e.logEnable, o.logEnable);
    EXPECT_EQ(e.logPrefix, o.logPrefix);
    EXPECT_EQ(e.singleAddress, o.singleAddress);
    EXPECT_EQ(e.verbose, o.verbose);
    EXPECT_EQ(e.targets, o.targets);
    EXPECT_EQ(e.rate, o.rate);
    EXPECT_EQ(e.noRemember, o.noRemember);
    EXPECT_EQ(e.known, o.known);
    EXPECT_EQ(e.forget, o.forget);
    EXPECT_EQ(e.forgetAddress, o.forgetAddress);
    EXPECT_EQ(e.publish, o.publish);
    EXPECT_EQ(e.noLegend, o.noLegend);
    EXPECT_EQ(e.protocols, o.protocols);
}

INSTANTIATE_TEST_SUITE_P(Cli, Options, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OptionCase>& p) { return p.param.name; });

TEST(Usage, NamesEveryOption)
{
    std::string usage = CliUsageText();
    // Each entry must occur somewhere in the text exactly as written. The bracketed ones tie a
    // short form to its long one, and others are phrases about the output and the exit codes 3 and
    // 4, so rewording the help means changing them here too.
    for (const char* option : {"-t [ --timeout ]",
                               "-n [ --count ]",
                               "-j [ --json ]",
                               "-w [ --watch ]",
                               "-r [ --rescan ]",
                               "-a [ --all ]",
                               "--log",
                               "--single-address",
                               "-v [ --verbose ]",
                               "-q [ --quiet ]",
                               "--publish",
                               "--protocols",
                               "sources",
                               "-h [ --help ]",
                               "--version",
                               "JSON Lines",
                               "3 when the results could not be written",
                               "--target",
                               "--rate",
                               "--known",
                               "--forget",
                               "--no-remember",
                               "--no-legend",
                               "4 when a --target name"})
        EXPECT_NE(std::string::npos, usage.find(option)) << option;
}

} // namespace
