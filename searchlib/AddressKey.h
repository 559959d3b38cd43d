// Which records are one entry of the registry, and so one row of a front end's
// list: the same list (accepted makers or the others) and the same address
// field. The address key is the field's text up to the terminator, zero-padded
// to the field's 32 bytes, so that two fields that compare equal as text have
// equal keys. Built on the stack from the field, hashed and compared a word at
// a time: no string is made per datagram.
#pragma once

#include "DeviceRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct AddressKey {
    std::uint64_t words[4];

    static AddressKey Of(const char (&field)[32])
    {
        AddressKey key{};
        std::memcpy(key.words, field, strnlen(field, sizeof field));
        return key;
    }

    // The field's bytes the key holds, without the padding; valid while the key is.
    std::string_view Bytes() const
    {
        const char* bytes = reinterpret_cast<const char*>(words);
        return {bytes, strnlen(bytes, sizeof words)};
    }

    bool operator==(const AddressKey& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};

struct AddressKeyHash {
    std::size_t operator()(const AddressKey& key) const
    {
        // An address text is at most 15 bytes: the first two words carry it.
        std::uint64_t h = key.words[0] * 0x9E3779B97F4A7C15ull;
        h ^= (key.words[1] + (h >> 29)) * 0xBF58476D1CE4E5B9ull;
        h ^= (key.words[2] ^ key.words[3]) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// One entry of the registry. Each list holds an address once, but the two
// lists may each hold it (a device that changed its maker, or a forger of
// another maker's name): those are two entries and two rows.
struct EntryKey {
    AddressKey address;
    bool accepted; // the list: true for the accepted makers'

    static EntryKey Of(const deviceinfo& record, bool accepted)
    {
        return {AddressKey::Of(record.ip), accepted};
    }

    bool operator==(const EntryKey& other) const
    {
        return accepted == other.accepted && address == other.address;
    }
};

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const
    {
        return AddressKeyHash()(key.address) ^ static_cast<std::size_t>(key.accepted);
    }
};
