// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records layout: one row per individual (its ID, its days in each pre-adult stage, its
// adult days, its sex, then its eggs day by day), in text files or in a workbook's "records"
// sheet, read into the long workbook that those rows describe cell by cell (individuals,
// eggs and stages), so that every analysis, export and check takes them as that workbook.
// Uses the loader, the data check's findings, the readers and core.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/table.h"
#include "workbook/data_check.h"
#include "workbook/loader.h"

namespace workbook {

// A path ending in .csv, .tsv or .txt (any case): a text file. Any other path is a workbook.
bool is_text_path(const std::filesystem::path& path);

// One input as the user named it: the path to open and the name messages and findings use
// (the command line's word, the window's full path).
struct InputFile {
    std::filesystem::path path;
    std::string name;
};

// A records cell: the file (its index in the load), its spreadsheet row and column (1 = A).
struct RecordsCell {
    std::size_t file = 0;
    int row = 0;
    int column = 0;
};

// What a set of records files was read into, and where every row of it came from.
struct RecordsOrigin {
    struct File {
        std::string name;
        bool workbook = false;  // its "records" sheet, rather than a text file
    };
    std::vector<File> files;  // in reading order

    // The long workbook, as it is written: canonical columns, texts as text, numbers as
    // numbers, empty cells empty.
    lifetable_core::Table individuals;  // Treatment, ID, Sex, ImmatureDays, AdultDays
    lifetable_core::Table eggs;         // Treatment, FemaleID, AdultDay, Eggs
    lifetable_core::Table stages;       // Treatment, ID, Stage, Days

    // The records row of each long row, and the cells its columns came from.
    struct IndividualPlace {
        std::size_t file = 0;
        int row = 0;
        int treatment = 0;  // the Treatment cell, or the ID cell without one
        int id = 0, sex = 0, adult = 0, first_stage = 0;
    };
    struct CellPlace {
        std::size_t file = 0;
        int row = 0;
        int treatment = 0;  // as above
        int cell = 0;       // the egg cell or the stage cell
    };
    std::vector<IndividualPlace> individual_places;
    std::vector<CellPlace> egg_places;
    std::vector<CellPlace> stage_places;

    // What the conversion itself reports, with the cells the findings sit on.
    struct OwnFinding {
        RecordsCell cell;
        Finding finding;
    };
    std::vector<OwnFinding> findings;
};

// Reads the files, in order, into their long workbook. Throws lifetable_core::Error with the
// one-line refusal ("<name>: ..." for a file's fault, "Treatment '<label>' is in two files:
// ..." for a label two files hold).
RecordsOrigin read_records(const std::vector<InputFile>& files);

// What opening these inputs loads: a single workbook with the sheets "individuals" and "eggs"
// as load_workbook reads it; a single workbook with neither those nor a "records" sheet with
// load_workbook's message; records files (several inputs must all be) as the load of their
// long workbook, `records` set. Never throws.
LoadResult load_inputs(const std::vector<InputFile>& files);

// The findings of the long workbook's check placed on the records cells they came from,
// with the conversion's own, in file, row, column and kind order, each kind once per cell.
std::vector<Finding> place_in_records(const RecordsOrigin& origin,
                                      const std::vector<Finding>& long_findings);

// Writes the long workbook to `file` (sheets individuals, eggs and stages, the stages sheet
// even when empty), atomically. Throws lifetable_core::Error.
void write_long_workbook(const std::filesystem::path& file, const RecordsOrigin& origin);

// "<name>, <name>": the files in reading order, as an input is named in files and titles.
std::string records_names(const RecordsOrigin& origin);

}  // namespace workbook
