#pragma once
#include <atomic>
#include <optional>
#include <vector>

#include "core/lifetable.h"
#include "core/table.h"
#include "stats/bootstrap.h"

namespace app {

// What the window keeps for its whole life. Absent is a state of its own, distinct from an
// empty table: the actions test the optionals for absence; `series_map` is tested for emptiness.
struct AppState {
    std::optional<lifetable_core::Table> df_ind;
    std::optional<lifetable_core::Table> df_eggs;
    std::optional<std::vector<lifetable_core::SummaryRow>> summary_df;
    lifetable_core::SeriesMap series_map;
    std::optional<stats_bootstrap::BootMap> boot_result;
    // Written by Cancel while a bootstrap run polls it from its own thread.
    std::atomic<bool> cancel_boot{false};
};

}  // namespace app
