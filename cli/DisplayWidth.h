// How many terminal columns a text takes, for aligning the CLI's tables.
#pragma once

#include <cstddef>
#include <string>

// Terminal columns that valid UTF-8 takes (wcwidth): two for East Asian wide
// characters, none for combining marks.
std::size_t DisplayWidth(const std::string& utf8);
