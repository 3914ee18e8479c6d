// SPDX-License-Identifier: GPL-3.0-or-later
// Load and analyse, as the window's sidebar and the command line's every subcommand do them.
#include "actions/actions.h"

namespace actions {

workbook::LoadResult load(const fs::path& file) {
    return workbook::load_workbook(file);
}

Analysis analyse(const Table& df_ind, const Table& df_eggs) {
    return lifetable_core::analyze_by_treatment(df_ind, df_eggs);
}

}  // namespace actions
