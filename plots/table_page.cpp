// SPDX-License-Identifier: GPL-3.0-or-later
// The report's summary page: a title over a table of texts, on an A4 landscape area.
#include "plots/charts.h"
#include "plots/figure.h"

namespace plot_utils {

FigurePtr table_page(const std::string& title, const std::vector<std::string>& headers,
                     const std::vector<std::vector<std::string>>& cells) {
    FigurePtr fig(new Figure({11.69, 8.27}, 150));
    fig->add_column(1, false);
    Axes& ax = fig->axes().front();
    ax.hidden = true;
    ax.title = title;
    ax.title_size = 16;
    ax.title_bold = true;
    ax.tables.push_back(TextTable{headers, cells});
    return fig;
}

}  // namespace plot_utils
