#pragma once
// JSON: nlohmann's ordered_json, so members keep the order they were added in; output is compact.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Exception.h"

using TJson = nlohmann::ordered_json;

QUILL_DECLARE_EXCEPTION(EJsonError, Exception);

// The nesting depth a client's JSON may have.
constexpr int MaxClientJsonDepth = 64;

// Parses a client's text. Raises EJsonError (message "Nieprawidłowy format JSON.") for a syntax error,
// invalid UTF-8 or nesting deeper than maxDepth; the depth is checked before parsing, so a hostile body
// never makes the parser recurse. Members keep the client's order; a repeated name keeps its first place
// and takes the last value. The work grows with the text's size times the log of an object's member count.
TJson ParseClientJson(std::string_view text, int maxDepth = MaxClientJsonDepth);
// Like ParseClientJson but returns false instead of raising.
bool TryParseClientJson(std::string_view text, TJson& result, int maxDepth = MaxClientJsonDepth);
// Member-name comparisons made by the two parsers above on this thread so far: the seam by which tests
// see that an object of n members costs about n log n of them.
std::uint64_t ClientJsonKeyComparisons();
// Compact text, UTF-8 as is (no \u escapes for non-ASCII); invalid UTF-8 is replaced, never raised.
std::string JsonText(const TJson& value);
