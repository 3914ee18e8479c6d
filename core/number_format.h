// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core unit is the life-table engine; it uses only the C++ standard library.
// This header: the number texts of tables, workbooks and the command line.
#include <cstdint>
#include <string>

namespace lifetable_core {

// General format with six significant digits ("%.6g"): the Results tab. NaN reads "nan".
std::string format_g6(double v);

// General format with three significant digits ("%.3g"): the formatted means ± SE table.
std::string format_g3(double v);

// Shortest decimal text that reads back as the same double, plain for decimal exponents
// from -4 to 15 and scientific otherwise ("1e-05", "1.5e+16"); a whole value keeps ".0";
// NaN reads "nan", infinities "inf" / "-inf". The statistics tables use it.
std::string format_shortest(double v);

// The value rounded to `decimals` places (halves to even, from the exact binary value),
// shown in the shortest round-trip form above. The PDF summary page uses 4 places.
std::string format_rounded(double v, int decimals);

// The decimals of the bootstrap p-values of a run of `iterations` samples: just enough to show
// 1 / iterations (at least 2, at most 7): 100,000 samples give 5 decimals. Every p-value of a
// run is shown with the same decimals, whatever the valid samples of its parameter.
int p_value_decimals(std::int64_t iterations);

// A bootstrap p-value in `decimals` fixed decimals ("0.04200"). A p of 0 from `n` paired samples
// means no sample reached zero, so p < 1 / n: it reads "< 0.00001", the bound rounded up to the
// decimals so that it is never smaller than the truth. "—" when p is not a number or n < 1.
std::string format_p_value(double p, std::int64_t n, int decimals);

}  // namespace lifetable_core
