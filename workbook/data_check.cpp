#include "workbook/data_check.h"

namespace workbook {

const char* severity_name(Severity severity) {
    return severity == Severity::note ? "note" : "warning";
}

std::vector<Finding> data_check(const LoadResult&) {
    return {};
}

FindingCounts count_findings(const std::vector<Finding>& findings) {
    FindingCounts counts;
    for (const auto& f : findings) ++(f.severity == Severity::note ? counts.note : counts.warning);
    return counts;
}

}  // namespace workbook
