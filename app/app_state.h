// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/result_origin.h"
#include "app/twosex_view.h"
#include "core/lifetable.h"
#include "core/table.h"
#include "stats/bootstrap.h"
#include "workbook/data_check.h"
#include "workbook/records.h"

namespace app {

// What the window keeps for its whole life. Absent is a state of its own, distinct from an
// empty table: the actions test the optionals for absence; `series_map` is tested for emptiness.
struct AppState {
    std::optional<lifetable_core::Table> df_ind;
    std::optional<lifetable_core::Table> df_eggs;
    std::optional<std::vector<lifetable_core::SummaryRow>> summary_df;
    lifetable_core::SeriesMap series_map;
    std::optional<stats_bootstrap::BootMap> boot_result;
    // Of the summary and curves, and of the bootstrap cache, while they are present.
    std::optional<ResultOrigin> analysis_origin;
    std::optional<ResultOrigin> boot_origin;
    // Written by Cancel while a bootstrap run polls it from its own thread.
    std::atomic<bool> cancel_boot{false};

    // Of the last workbook loaded without error: the file, its stages and consumption sheets
    // when it has them with every column, and the data check's findings. Only the two-sex
    // analysis reads them.
    // For records files, a name made of their file names ("a.csv, b.csv"), as views name it.
    std::filesystem::path workbook_file;
    // The files read: the workbook, or the records files in reading order.
    std::vector<std::filesystem::path> input_files;
    // Of records files: the long workbook they were read as, which "Save as Vantora
    // workbook..." writes; null after a long workbook.
    std::shared_ptr<const workbook::RecordsOrigin> records;
    std::uint64_t load_serial = 0;
    std::optional<lifetable_core::Table> df_stages;
    std::optional<lifetable_core::Table> df_consumption;
    std::vector<workbook::Finding> findings;
    // The last two-sex analysis that finished; shared so that an export on its own thread
    // reads it while a new run may replace it here.
    std::shared_ptr<const TwoSexResult> twosex;
    std::atomic<bool> cancel_twosex{false};
    // The Projection tab's settings as they stand (absent while a field is bad) and its last
    // finished projection, which the two-sex export writes when they still agree.
    std::optional<ProjectionChoice> projection_choice;
    std::shared_ptr<const ProjectionResult> projection;
    std::atomic<bool> cancel_projection{false};
};

}  // namespace app
