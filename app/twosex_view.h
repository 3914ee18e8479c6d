// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Two-sex tab shows of a finished two-sex analysis, as plain text tables: the
// parameter table as a paper prints it, the pairs of one parameter, and the tab-separated form
// a word processor pastes as a table.
#include <filesystem>
#include <string>
#include <vector>

#include "actions/projection.h"
#include "actions/twosex.h"
#include "app/result_origin.h"
#include "core/twosex_table.h"
#include "workbook/data_check.h"

namespace app {

// One two-sex analysis as the tab ran it, with what its export needs besides.
struct TwoSexResult {
    actions::TwoSexRun run;
    // The workbook the run read, and its data check.
    std::filesystem::path workbook_file;
    std::vector<std::filesystem::path> input_files;  // the files read, as AppState has them
    ResultOrigin origin;
    std::vector<workbook::Finding> findings;
    // The seed field was empty: the seed was drawn at random, and is shown so that the run can
    // be repeated.
    bool seed_drawn = false;
};

// What the Projection tab's controls say: the settings, and whether the two-sex run's
// bootstrap gives samples and bands.
struct ProjectionChoice {
    actions::ProjectionSettings settings;
    bool bootstrap = true;
    bool operator==(const ProjectionChoice&) const = default;
};

// A projection as the tab made it: of which two-sex run, with which choice.
struct ProjectionResult {
    actions::ProjectionRun run;
    std::shared_ptr<const TwoSexResult> source;
    ProjectionChoice choice;
};

// The projection of `choice` for a two-sex run: its observed projections and, when asked and
// the run has completed iterations, the samples and bands of those iterations with its seed.
// Throws lifetable_core::Error (shown behind "Projection error: ").
actions::ProjectionRun project_for(const TwoSexResult& source, const ProjectionChoice& choice,
                                   const actions::Progress& progress = {});

struct TextTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// The rows of the run's paper table: the named pre-adult stages of every treatment, in order
// of first appearance, then the fixed rows.
std::vector<lifetable_core::PaperRow> paper_rows(const actions::TwoSexRun& run);

// Headed "Parameter", then a column per treatment, "Control (n = 40)"; a row per paper row,
// each cell "estimate ± SE letters" with the row's decimals, "—" where undefined.
TextTable paper_table(const actions::TwoSexRun& run);

// The pairs of one parameter: A, B, the mean of the replicates' paired differences B − A (not
// the difference of the two estimates), its 95 % interval and the bootstrap p. Differences keep the
// parameter's decimals; p has four.
TextTable pairwise_table(const actions::TwoSexRun& run, const lifetable_core::PaperRow& row);

// Headers then rows, cells joined by tabs, each line ended by a newline.
std::string tab_separated(const TextTable& table);

// The run in one line: iterations done of those asked, the seed and α.
std::string run_summary(const TwoSexResult& result);

}  // namespace app
