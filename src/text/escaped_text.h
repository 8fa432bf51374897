#pragma once

// The escapers of the written formats, each over bytes that may come from the
// drive or a script: invalid UTF-8 never reaches a record file.
#include <optional>
#include <string>

// A JSON string literal, quotes included: invalid bytes as U+FFFD, `"` and `\`
// escaped, control characters as \u00XX, every other character as it is.
std::string json_string(const std::string& bytes);

// json_string of text, or null without one.
std::string json_string_or_null(const std::optional<std::string>& text);

// An XML attribute value: the five markup characters, line breaks and tabs as
// references, so that a reader gets them back; control characters and
// U+FFFE/U+FFFF, which XML 1.0 cannot hold, as a blank and U+FFFD.
std::string xml_attribute(const std::string& bytes);

// XML element text: as an attribute value, but line breaks and tabs as they are.
std::string xml_text(const std::string& bytes);

// Text of an HTML or SVG element: `&`, `<`, `>` as references, the rest as it is.
std::string markup_text(const std::string& text);

// A CSV field: quoted when it holds a comma, a quote or a line break (RFC 4180).
std::string csv_field(const std::string& text);
