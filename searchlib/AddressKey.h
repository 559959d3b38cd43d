// The registry's index key for an address field: its text up to the terminator,
// zero-padded to the field's 32 bytes, so that two fields that compare equal as
// text have equal keys. Built on the stack from the field, hashed and compared
// a word at a time: no string is made per datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct AddressKey {
    std::uint64_t words[4];

    static AddressKey Of(const char (&field)[32])
    {
        AddressKey key{};
        std::memcpy(key.words, field, strnlen(field, sizeof field));
        return key;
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
