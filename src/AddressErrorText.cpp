/*
 * Turns a parse result into one line for the user in two steps: AddressErrorKey maps the kind of
 * refusal to a caption key, and AddressErrorText looks that key up and fills in the typed text.
 */
#include "AddressErrorText.h"

#include "Captions.h"

using nasscout::TargetError;

const char* AddressErrorKey(TargetError kind)
{
    switch (kind) {
    case TargetError::None:
        return nullptr;
    case TargetError::Empty:
    case TargetError::NotTarget:
        return "Address Not Usable";
    case TargetError::RangeSyntax:
        return "Address Range Form";
    case TargetError::PrefixSyntax:
    case TargetError::PrefixOutOfRange:
        return "Address Prefix";
    case TargetError::NotAddress:
        return "Address Not IPv4";
    case TargetError::NotResolved:
        return "Address Not Resolved";
    case TargetError::NoIPv4:
        return "Address No IPv4";
    }
    // The switch has no default, so compilers can warn when a new kind is left out; a value
    // outside the enumerators ends here.
    return "Address Not Usable";
}

QString AddressErrorText(const nasscout::TargetParse& parsed, const QString& text, const CaptionTable* table)
{
    const char* key = AddressErrorKey(parsed.kind);
    if (key == nullptr)
        return QString::fromStdString(parsed.error);
    const QString caption = CaptionText(table, key);
    // The two-argument arg fills %1 and %2 in one pass, so a "%2" inside the typed text stays as
    // typed instead of being replaced by the resolver's reason.
    if (parsed.kind == TargetError::NotResolved)
        return caption.arg(text, QString::fromStdString(parsed.lookupFailure));
    return caption.arg(text);
}
