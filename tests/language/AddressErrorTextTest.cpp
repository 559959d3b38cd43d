// Every kind of refused address has an English text of its own when the
// language file lacks the key; the resolver's reason is kept as it came.
#include "AddressErrorText.h"

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// Feeds hand-made parse results to AddressErrorText and compares the English sentence for each
// kind of refusal. No address is parsed and no name is looked up, so the cases do not depend on a
// network or a resolver. A case joins the kind, the text the user typed and the full sentence
// expected.
struct RefusalCase {
    const char* name;
    TargetParse parsed;
    const char* typed;
    const char* english;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case's name
// and not the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

// Sets error to a line that appears in none of the expected sentences, so a text that merely
// passed it on would fail. lookupFailure matters for NotResolved, whose sentence quotes it in
// brackets.
TargetParse Refused(TargetError kind, const char* lookupFailure = "")
{
    TargetParse parsed;
    parsed.kind = kind;
    parsed.error = "(the library's own line)";
    parsed.lookupFailure = lookupFailure;
    return parsed;
}

class AddressErrorTextTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AddressErrorTextTest, SaysItWithoutALanguageFile)
{
    const RefusalCase& c = GetParam();
    // The null pointer stands for having no language file, which makes the built-in English text
    // the one returned.
    EXPECT_EQ(AddressErrorText(c.parsed, QString::fromUtf8(c.typed), nullptr), QString::fromUtf8(c.english));
}

// PrefixSyntax and PrefixOutOfRange expect the same sentence, since "/x" and "/15" both need the
// hint 16 to 32. In the last case, filling in the typed text first and the reason afterwards would
// turn "a%2b" into "aTemporary failureb"; both have to be put in together.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AddressErrorTextTest,
    ::testing::Values(
        RefusalCase{"NotTarget", Refused(TargetError::NotTarget), "nas;rm",
                    "nas;rm: neither an IPv4 address, a range nor a host name."},
        RefusalCase{"RangeSyntax", Refused(TargetError::RangeSyntax), "nas.lan/24",
                    "nas.lan/24: a range is an IPv4 address, '/' and a prefix length (from /16 to /32)."},
        RefusalCase{"PrefixSyntax", Refused(TargetError::PrefixSyntax), "10.0.0.0/x",
                    "10.0.0.0/x: the prefix length must be a number from 16 to 32."},
        RefusalCase{"PrefixOutOfRange", Refused(TargetError::PrefixOutOfRange), "10.0.0.0/15",
                    "10.0.0.0/15: the prefix length must be a number from 16 to 32."},
        RefusalCase{"NotAddress", Refused(TargetError::NotAddress), "256.1.1.1",
                    "256.1.1.1: not an IPv4 address."},
        RefusalCase{"NotResolved", Refused(TargetError::NotResolved, "Name or service not known"),
                    "nas.invalid", "nas.invalid: cannot resolve the name (Name or service not known)."},
        RefusalCase{"NoIPv4", Refused(TargetError::NoIPv4), "v6only.lan",
                    "v6only.lan: the name has no IPv4 address."},
        // A typed "%2" is the user's text, not a place for the reason.
        RefusalCase{"PercentInTheText", Refused(TargetError::NotResolved, "Temporary failure"), "a%2b",
                    "a%2b: cannot resolve the name (Temporary failure)."}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

} // namespace
} // namespace nasscout::test
