// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Workbooks written on the spot for the reader and loader tests: raw XML parts zipped with
// libzip (for what no writer produces on request) and ordinary workbooks from libxlsxwriter.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/table.h"

namespace xlsx_test_files {

using lifetable_core::CellValue;
using Part = std::pair<std::string, std::string>;  // part name, content

// Builds a path that is separate for each running test, so tests using the same `name` do not
// overwrite each other's files. The directory is created on the way, but the file itself is not.
// Calling it twice with one name in one test gives the same path. Outside a running test the
// prefix is "none".
inline std::filesystem::path temp_path(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(VANTORA_TEST_TMP) / "reader";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // Names of parameterized tests contain slashes, which would otherwise be taken as directories:
    // "Suite/0.Case" becomes "Suite_0.Case".
    for (char& c : test)
        if (c == '/') c = '_';
    return dir / (test + "_" + name);
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper, so
// the calling test runs on unless it checks for fatal failures.
inline void write_zip(const std::filesystem::path& file, const std::vector<Part>& parts) {
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : parts) {
        // The final 0 tells libzip not to free the buffer, and the bytes are not copied here. They
        // are read when the archive is closed, so `parts` has to stay alive and unchanged until
        // then.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // libzip writes the archive only at this point, so most write errors show up here and not in
    // the loop.
    ASSERT_EQ(zip_close(zip), 0);
}

inline constexpr const char* main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* rel_ns =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// `target` goes into the XML as it is, so a test can point the package at another workbook part.
// Characters special to XML must already be escaped.
inline std::string package_rels(const std::string& target = "xl/workbook.xml") {
    return std::string(
               "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
               "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"") +
           rel_ns + "/officeDocument\" Target=\"" + target + "\"/></Relationships>";
}

struct SheetSpec {
    std::string name;
    std::string sheet_data;  // the inside of <sheetData>, or a whole part when `whole_part`
    // When true, `sheet_data` is stored without the worksheet wrapper, which lets a test supply a
    // root element or sibling elements of its own.
    bool whole_part = false;
};

// A workbook of raw parts: sheets at xl/worksheets/sheetN.xml, optional shared strings.
inline std::vector<Part> raw_workbook(const std::vector<SheetSpec>& sheets,
                                      const std::string& shared_strings = "") {
    // The workbook part and its relationships grow side by side in the loop and get their closing
    // tags only at the end, after the optional shared strings.
    std::string workbook =
        std::string("<workbook xmlns=\"") + main_ns + "\" xmlns:r=\"" + rel_ns + "\"><sheets>";
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<Part> parts{{"_rels/.rels", package_rels()}};
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Counts from 1 and ties three places together: the first sheet gets r:id "rId1", the
        // relationship "rId1" and the part sheet1.xml. All three must use the same number for a
        // reader to find the sheet.
        const std::string n = std::to_string(i + 1);
        workbook +=
            "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // Targets are relative to the xl directory of the workbook part, so
        // "worksheets/sheet1.xml" resolves to the part "xl/worksheets/sheet1.xml" added below.
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_ns +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                           sheets[i].whole_part
                               ? sheets[i].sheet_data
                               : std::string("<worksheet xmlns=\"") + main_ns + "\"><sheetData>" +
                                     sheets[i].sheet_data + "</sheetData></worksheet>");
    }
    // An empty argument leaves out both the part and its relationship. The id "rIdS" cannot clash
    // with the numbered ids of the sheets.
    if (!shared_strings.empty()) {
        rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + rel_ns +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.emplace_back("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + main_ns + "\">" +
                                                       shared_strings + "</sst>");
    }
    parts.emplace_back("xl/workbook.xml", workbook + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    return parts;
}

// Rows of an ordinary workbook for libxlsxwriter: numbers, texts and empty cells.
using Rows = std::vector<std::vector<CellValue>>;

// Positions are zero-based, so rows[0][0] lands in A1. A value that is neither a number nor a text
// writes nothing, which leaves a gap while later cells keep their columns. Rows may differ in
// length.
inline void write_cells(lxw_worksheet* sheet, const Rows& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            if (const auto* d = std::get_if<double>(&rows[r][c]))
                worksheet_write_number(sheet, row, col, *d, nullptr);
            else if (const auto* s = std::get_if<std::string>(&rows[r][c]))
                worksheet_write_string(sheet, row, col, s->c_str(), nullptr);
        }
    }
}

// Sheets appear in the order of the vector. libxlsxwriter refuses invalid or repeated sheet names
// with a null sheet, which the assertion in the loop catches.
inline void write_workbook(const std::filesystem::path& file,
                           const std::vector<std::pair<std::string, Rows>>& sheets) {
    lxw_workbook* wb = workbook_new(file.c_str());
    ASSERT_NE(wb, nullptr);
    for (const auto& [name, rows] : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(wb, name.c_str());
        ASSERT_NE(sheet, nullptr);
        write_cells(sheet, rows);
    }
    // The file comes into being on closing, so it must not be read before this returns.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// an error.
inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the caller goes on. Existing content is replaced.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Stores `v` with the lowest byte first, as zip headers do: 0x01020304 becomes the bytes 04 03 02
// 01. The four bytes from `at` on must already exist, as the string is not extended.
inline void put_u32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rewrites the uncompressed size that the archive declares for one entry, in its local
// header and in the central directory, as a forged or broken archive would.
inline void forge_declared_size(const std::filesystem::path& file, const std::string& entry,
                                std::uint32_t size) {
    std::string bytes = read_bytes(file);
    // Reads two bytes, lowest first; 0F 00 gives 15, the length of "xl/workbook.xml". The casts to
    // unsigned char keep bytes above 0x7F from turning negative.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    int patched = 0;
    // Scans for signatures byte by byte instead of following the archive's offsets. The bound
    // leaves room for the 46 fixed bytes of a central directory header, so the fixed fields read
    // below lie inside the string.
    for (std::size_t i = 0; i + 46 < bytes.size(); ++i) {
        // In a local header the name length is at offset 26 and the name at 30. Comparing the
        // length as well keeps an entry whose name merely begins with `entry` from matching.
        if (bytes.compare(i, 4, "PK\x03\x04") == 0 &&
            bytes.compare(i + 30, entry.size(), entry) == 0 && u16(i + 26) == entry.size()) {
            put_u32(bytes, i + 22, size);
            ++patched;
        } else if (bytes.compare(i, 4, "PK\x01\x02") == 0 &&
                   bytes.compare(i + 46, entry.size(), entry) == 0 && u16(i + 28) == entry.size()) {
            // The central directory header has its own layout: uncompressed size at 24, name
            // length at 28, name at 46.
            put_u32(bytes, i + 24, size);
            ++patched;
        }
    }
    // One local and one central header are expected. Any other count, such as 0 for a misspelt
    // entry name, fails the test before the file is rewritten.
    ASSERT_EQ(patched, 2);
    write_bytes(file, bytes);
}

}  // namespace xlsx_test_files
