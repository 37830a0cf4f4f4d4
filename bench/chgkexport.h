// SPDX-License-Identifier: GPL-3.0-or-later
// A made-up export of the question database's text format that reads like a real one: questions
// over several lines with quotes, numbers, dashes and Latin names, an answer, accepted answers, a
// comment of a few sentences, sources with their addresses, authors with their towns, every
// field present, and tournament and tour headings now and then. Its words, their lengths and the
// fields' lengths vary as real ones do, so that decoding, parsing and joining cost what they
// cost on a real file. The same count and seed give the same bytes on every machine: the random
// numbers are mt19937's, which the language fixes, mapped without the library's distributions,
// which it does not.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The export of `questions` questions in UTF-8, a question's fields after each other, about 390
// bytes a question in KOI8-R. Questions of that many random words are all distinct (the
// benchmarks check that every one is added).
std::string chgkExportUtf8(int questions, std::uint32_t seed);

// The same export converted to KOI8-R a piece at a time, as old exports are, written to `path`.
// Returns its size in bytes. Throws std::runtime_error where it cannot be written.
std::uint64_t writeChgkExportKoi8r(const std::string &path, int questions, std::uint32_t seed);

} // namespace bench
