// SPDX-License-Identifier: GPL-3.0-or-later
#include "package.h"

#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "cell_text.h"
#include "core/error.h"

namespace workbook::detail {
namespace {

using lifetable_core::Error;

// Parts read whole into a document tree (relationships, the workbook part) stay small in
// any real workbook; the tree costs several times the part's size.
constexpr std::uint64_t max_tree_part_bytes = 16ull << 20;

// Keeps the closing slash, so a file name can be appended directly: "xl/workbook.xml" gives "xl/",
// and a part at the top level gives an empty text.
std::string folder_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The relationships of a part lie in a "_rels" folder beside it: those of "xl/workbook.xml" are in
// "xl/_rels/workbook.xml.rels".
std::string relationships_part_of(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder_of(part) + "_rels/" + file + ".rels";
}

// Turns "%20" into a space (2 * 16 + 0 = 32). A percent sign without two hexadecimal digits after
// it stays as it is, and a backslash written as such becomes a slash, so that resolve_target can
// split the path.
std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i] == '\\' ? '/' : s[i];
        }
    }
    return out;
}

// A relationship target as a part name: absolute when it starts with "/", else relative to
// the folder of the part that holds the relationship; "." and ".." segments resolved.
std::string resolve_target(const std::string& source_part, const std::string& target) {
    const std::string decoded = percent_decoded(target);
    const std::string joined =
        decoded.starts_with('/') ? decoded : folder_of(source_part) + decoded;
    std::vector<std::string> segments;
    std::size_t begin = 0;
    // Runs once past the last slash, so the final segment is included. From "xl/workbook.xml", the
    // target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and "../docs/a.xml" gives
    // "docs/a.xml". Empty segments are dropped, which also removes the leading slash of an
    // absolute target.
    while (begin <= joined.size()) {
        auto end = joined.find('/', begin);
        if (end == std::string::npos) end = joined.size();
        const std::string segment = joined.substr(begin, end - begin);
        if (segment == "..") {
            // At the top level there is nothing to remove, so surplus ".." segments have no
            // effect.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        begin = end + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

// Drops the namespace prefix, because a file may choose its own: "x:sheet" and "sheet" are the
// same element here. The result points into the given name and lives no longer than it.
std::string_view local_name(const char* qualified) {
    const std::string_view name(qualified);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first element of that local name, or a null node. pugixml lets a null node be asked for
// children and attributes and answers with none, so the lookups below can be chained without
// testing each step.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && local_name(child.name()) == name) return child;
    return {};
}

// Tells a missing attribute from an empty one. Matching is by local name and case-sensitive, so
// "id" finds "r:id" but not "sheetId".
std::optional<std::string> attribute_named(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes())
        if (local_name(a.name()) == name) return std::string(a.value());
    return std::nullopt;
}

pugi::xml_document parse_tree(const Archive& archive, const std::string& part) {
    const std::string data = read_whole_part(archive, part, max_tree_part_bytes);
    pugi::xml_document doc;
    // load_buffer works on its own copy of the data, so the tree stays valid after the part's text
    // is gone.
    const pugi::xml_parse_result parsed = doc.load_buffer(data.data(), data.size());
    if (!parsed)
        damaged("part " + in_quotes(part) + " is not well-formed XML (" + parsed.description() +
                " at byte " + std::to_string(parsed.offset) + ").");
    return doc;
}

struct Relationship {
    std::string id;
    std::string type;
    std::string part;  // resolved part name
};

// Compares the last path segment of the type only, since the transitional and strict forms of the
// format use different prefixes before it. The slash in front is required, so a longer word that
// merely ends the same way does not match; the size test keeps that position inside the text.
bool has_type(const Relationship& r, std::string_view kind) {
    const std::string_view type = r.type;
    return type.size() > kind.size() && type.ends_with(kind) &&
           type[type.size() - kind.size() - 1] == '/';
}

// An empty source_part means the package itself. A part without a relationships part simply has
// none, which is not an error.
std::vector<Relationship> read_relationships(const Archive& archive,
                                             const std::string& source_part) {
    const std::string rels_part =
        source_part.empty() ? "_rels/.rels" : relationships_part_of(source_part);
    std::vector<Relationship> out;
    if (!archive.contains(rels_part)) return out;
    const pugi::xml_document doc = parse_tree(archive, rels_part);
    for (pugi::xml_node r : child_named(doc, "Relationships").children()) {
        if (local_name(r.name()) != "Relationship") continue;
        // An external target lies outside the archive, so it has no part name to resolve.
        if (attribute_named(r, "TargetMode").value_or("") == "External") continue;
        out.push_back({attribute_named(r, "Id").value_or(""),
                       attribute_named(r, "Type").value_or(""),
                       resolve_target(source_part, attribute_named(r, "Target").value_or(""))});
    }
    return out;
}

// Follows the package's main relationship first, then tries the customary part name. The
// OpenDocument test comes after both and serves only to give a more helpful message.
std::string find_workbook_part(const Archive& archive) {
    for (const Relationship& r : read_relationships(archive, ""))
        if (has_type(r, "officeDocument") && archive.contains(r.part)) return r.part;
    if (archive.contains("xl/workbook.xml")) return "xl/workbook.xml";
    if (archive.contains("content.xml") && archive.contains("mimetype"))
        throw Error("Not an XLSX workbook (an OpenDocument file; save it as .xlsx).");
    throw Error("Not an XLSX workbook (the archive holds no workbook part).");
}

}  // namespace

WorkbookStructure read_structure(const Archive& archive) {
    WorkbookStructure s;
    s.workbook_part = find_workbook_part(archive);
    const pugi::xml_document doc = parse_tree(archive, s.workbook_part);
    const pugi::xml_node root = child_named(doc, "workbook");
    if (!root) throw Error("Not an XLSX workbook (its main part is not a workbook).");
    const auto flag = attribute_named(child_named(root, "workbookPr"), "date1904");
    // A missing element or attribute leaves the 1900 date system in force.
    s.date1904 = flag && (*flag == "1" || *flag == "true");

    const std::vector<Relationship> relationships = read_relationships(archive, s.workbook_part);
    for (const Relationship& r : relationships)
        if (has_type(r, "sharedStrings")) s.shared_strings_part = r.part;
    for (pugi::xml_node sheet : child_named(root, "sheets").children()) {
        if (local_name(sheet.name()) != "sheet") continue;
        // The sheet's relationship id, which is a different attribute from its sheetId number.
        const std::string id = attribute_named(sheet, "id").value_or("");
        std::string part;
        for (const Relationship& r : relationships)
            if (r.id == id) part = r.part;
        // Names and parts are added together, also for a sheet without a matching relationship, so
        // that one index serves both lists.
        s.names.push_back(attribute_named(sheet, "name").value_or(""));
        s.sheet_parts.push_back(part);
    }
    return s;
}

}  // namespace workbook::detail
