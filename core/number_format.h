#pragma once
// The core unit is the life-table engine; it uses only the C++ standard library.
// This header: the number texts of tables, workbooks and the command line.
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

}  // namespace lifetable_core
