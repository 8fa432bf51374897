#pragma once

// The UTC times the report reads and writes, as milliseconds since
// 1970-01-01T00:00Z: whole numbers, so that comparing and sorting them is exact.
#include <cstdint>
#include <optional>
#include <string>

namespace report {

// "2026-12-31T08:00Z", "2026-12-31T08:00:59Z" or "2026-12-31T08:00:59.123Z";
// nothing for any other text or an impossible date or time.
std::optional<std::int64_t> parse_utc(const std::string& text);

// "2026-12-31 08:00:59": to the second, for the console and the page.
std::string utc_text(std::int64_t ms);

}  // namespace report
