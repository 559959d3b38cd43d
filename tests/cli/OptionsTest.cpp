#include "CliOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionCase {
    const char* name;
    std::vector<const char*> args;
    CliParseResult::Action action;
    CliOptions expected;   // compared when action is Run
    const char* errorPart; // for UsageError: part of the one-line reason
};

CliOptions With(void (*change)(CliOptions&))
{
    CliOptions o;
    change(o);
    return o;
}

std::ostream& operator<<(std::ostream& out, const OptionCase& c) { return out << c.name; }

const std::vector<OptionCase> kCases = {
    {"Defaults", {}, CliParseResult::Run, CliOptions(), ""},
    {"ShortForms",
     {"-t", "2.5", "-j", "-w", "-r", "3", "-a", "-q"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.timeoutSeconds = 2.5;
         o.json = o.watch = o.all = o.quiet = true;
         o.rescanSeconds = 3;
     }),
     ""},
    {"LongForms",
     {"--timeout=0.25", "--json", "--watch", "--rescan", "1.5", "--all", "--log", "/tmp/x/",
      "--single-address", "--quiet"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.timeoutSeconds = 0.25;
         o.json = o.watch = o.all = o.quiet = o.singleAddress = o.logEnable = true;
         o.rescanSeconds = 1.5;
         o.logPrefix = "/tmp/x/";
     }),
     ""},
    {"GroupedAndAttached",
     {"-jq", "-t0.5"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.json = o.quiet = true;
         o.timeoutSeconds = 0.5;
     }),
     ""},
    {"ZeroTimeout", {"-t", "0"}, CliParseResult::Run, With([](CliOptions& o) { o.timeoutSeconds = 0; }), ""},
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
    {"ZeroRescanMeansNever",
     {"-w", "-r", "0"},
     CliParseResult::Run,
     With([](CliOptions& o) {
         o.watch = true;
         o.rescanSeconds = 0;
     }),
     ""},
    {"NegativeRescan", {"-w", "-r", "-1"}, CliParseResult::UsageError, CliOptions(), "--rescan"},
    {"PositionalArgument", {"devices"}, CliParseResult::UsageError, CliOptions(), "positional"},
    {"Repeated", {"-t", "1", "-t", "2"}, CliParseResult::UsageError, CliOptions(), "more than once"},
    {"SwitchWithValue", {"--json=yes"}, CliParseResult::UsageError, CliOptions(), "--json"},
    {"EmptyLogPrefix", {"--log", ""}, CliParseResult::UsageError, CliOptions(), "--log"},
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, Parse)
{
    const OptionCase& c = GetParam();
    std::vector<const char*> argv{"nasscout-cli"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CliParseResult r = ParseCliOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(c.action, r.action) << r.error;
    if (c.action == CliParseResult::UsageError) {
        EXPECT_NE(std::string::npos, r.error.find(c.errorPart)) << r.error;
        EXPECT_EQ(std::string::npos, r.error.find('\n')) << r.error;
        return;
    }
    if (c.action != CliParseResult::Run)
        return;
    const CliOptions& e = c.expected;
    const CliOptions& o = r.options;
    EXPECT_DOUBLE_EQ(e.timeoutSeconds, o.timeoutSeconds);
    EXPECT_EQ(e.json, o.json);
    EXPECT_EQ(e.watch, o.watch);
    EXPECT_DOUBLE_EQ(e.rescanSeconds, o.rescanSeconds);
    EXPECT_EQ(e.all, o.all);
    EXPECT_EQ(e.logEnable, o.logEnable);
    EXPECT_EQ(e.logPrefix, o.logPrefix);
    EXPECT_EQ(e.singleAddress, o.singleAddress);
    EXPECT_EQ(e.quiet, o.quiet);
}

INSTANTIATE_TEST_SUITE_P(Cli, Options, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OptionCase>& p) { return p.param.name; });

TEST(Usage, NamesEveryOption)
{
    std::string usage = CliUsageText();
    for (const char* option :
         {"-t [ --timeout ]", "-j [ --json ]", "-w [ --watch ]", "-r [ --rescan ]", "-a [ --all ]", "--log",
          "--single-address", "-q [ --quiet ]", "-h [ --help ]", "--version"})
        EXPECT_NE(std::string::npos, usage.find(option)) << option;
}

} // namespace
