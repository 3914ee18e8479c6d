#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "core/table.h"

namespace workbook {

using lifetable_core::CellValue;
using lifetable_core::Table;

// Header key: text form, trimmed, lower-cased, spaces (U+0020) and underscores removed.
std::string keyize(const CellValue& header);

// Maps a sheet as read onto the canonical columns of `which` ("individuals" or "eggs"),
// normalising sex words, numbers and treatment labels. Throws lifetable_core::Error with
// the missing-columns message.
Table _normalize_headers(const Table& as_read, const std::string& which);

// How far a load got. Each table is set when the load stored it: the sheet as read when its
// headers were incomplete, the normalised table otherwise. A table left unset keeps whatever
// the caller held before. `error` is the message to show behind "Load error: ".
struct LoadResult {
    std::optional<Table> df_ind;
    std::optional<Table> df_eggs;
    std::optional<std::string> error;
    bool ok() const { return !error.has_value(); }
};

// Opens the workbook, checks the sheet names, reads and normalises both sheets. Never throws.
LoadResult load_workbook(const std::filesystem::path& path);

// The report of a successful load: "Loaded: N individuals, M eggs.".
std::string loaded_message(const LoadResult& result);

}  // namespace workbook
