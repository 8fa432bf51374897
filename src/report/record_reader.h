#pragma once

// Reading one file as a run record of this program (format
// "qxd7_demo.result/1"), into its digest. Fields that later versions of the
// record added (error_code, part, …) are read where present and unknown where
// not.
#include <string>
#include <variant>

#include "report/record_digest.h"

namespace report {

// Why a file is not counted, as the report lists it: "不是 JSON", …
struct NotARecord {
    std::string reason;
};

// path is UTF-8. The file is read whole, parsed and let go before the next.
std::variant<RecordDigest, NotARecord> read_record(const std::string& path);

}  // namespace report
