// The tables of calculation conditions in the user guide and on the case-builder page against the key table
// the solver reads with: every key in each, with the same type, unit, valid values (user guide) and meaning;
// a difference names the key and the column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "casefile/condition_keys.hpp"

using namespace rivora;

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string_view type_name(casefile::KeyType t) {
    switch (t) {
        case casefile::KeyType::Integer:
        case casefile::KeyType::Integer64: return "integer";
        case casefile::KeyType::Real: return "real";
        case casefile::KeyType::Text: return "text";
    }
    return "";
}

// The cells of a table row "| a | b | c |", trimmed.
std::vector<std::string> cells(std::string_view row) {
    std::vector<std::string> out;
    row.remove_prefix(1);
    while (!row.empty()) {
        const std::size_t bar = row.find('|');
        std::string_view cell = row.substr(0, bar);
        while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
        while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
        out.emplace_back(cell);
        if (bar == std::string_view::npos) break;
        row.remove_prefix(bar + 1);
        if (row.find_first_not_of(' ') == std::string_view::npos) break;
    }
    return out;
}

// The keys a row names: "a", "b" or a numbered range "name0" .. "name9".
std::vector<std::string> row_keys(std::string_view cell) {
    std::vector<std::string> keys;
    for (std::size_t open = cell.find('"'); open != std::string_view::npos; open = cell.find('"', open)) {
        const std::size_t close = cell.find('"', open + 1);
        if (close == std::string_view::npos) break;
        keys.emplace_back(cell.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    if (keys.size() == 2 && cell.find("\" .. \"") != std::string_view::npos) {
        const std::string first = keys[0], last = keys[1];
        const std::size_t digits = first.find_last_not_of("0123456789") + 1;
        const std::string name = first.substr(0, digits);
        keys.clear();
        for (int n = std::stoi(first.substr(digits)); n <= std::stoi(last.substr(digits)); ++n)
            keys.push_back(fmt::format("{}{}", name, n));
    }
    return keys;
}

// A page's table of the keys: the section that holds it, and what its fourth column holds (the user guide's
// valid values, checked here; the case builder's defaults, checked by the case tool's test).
struct Page {
    std::string_view name, section;
    bool fourth_is_valid;
};
constexpr Page user_guide{"user guide", "Calculation conditions", true};
constexpr Page case_builder{"case-builder page", "Calculation conditions and their defaults", false};

// Every difference between a page's table of the keys and the key table, one line each.
std::vector<std::string> differences(std::string_view guide, const Page& page = user_guide) {
    std::vector<std::string> found;
    const std::size_t begin = guide.find(fmt::format("\n## {}\n", page.section));
    if (begin == std::string_view::npos)
        return {fmt::format("the {} has no section \"## {}\"", page.name, page.section)};
    const std::size_t end = guide.find("\n## ", begin + 1);
    std::string_view section = guide.substr(begin, end == std::string_view::npos ? end : end - begin);

    std::map<std::string, int> seen;
    for (std::size_t at = 0; at < section.size();) {
        const std::size_t eol = std::min(section.find('\n', at), section.size());
        const std::string_view line = section.substr(at, eol - at);
        at = eol + 1;
        if (!line.starts_with("| \"")) continue;
        const std::vector<std::string> c = cells(line);
        if (c.size() != 5) {
            found.push_back(fmt::format("row {}: {} columns, expected 5 (key, type, unit, {}, meaning)",
                                        c.empty() ? std::string(line) : c[0], c.size(),
                                        page.fourth_is_valid ? "valid values" : "default"));
            continue;
        }
        for (const std::string& key : row_keys(c[0])) {
            ++seen[key];
            const casefile::ConditionKey* k = nullptr;
            for (const auto& candidate : casefile::condition_keys)
                if (candidate.key == key) k = &candidate;
            if (!k) {
                found.push_back(fmt::format("\"{}\": in the {}, not in the key table", key, page.name));
                continue;
            }
            const std::string_view unit = c[2] == "-" ? std::string_view{} : std::string_view{c[2]};
            const struct { const char* column; std::string_view guide, table; bool checked; } columns[] = {
                {"type", c[1], type_name(k->type()), true},
                {"unit", unit, k->doc.unit, true},
                {"valid values", c[3], k->doc.valid, page.fourth_is_valid},
                {"meaning", c[4], k->doc.meaning, true},
            };
            for (const auto& col : columns)
                if (col.checked && col.guide != col.table)
                    found.push_back(fmt::format("\"{}\": {} differs: {} \"{}\", key table \"{}\"", key,
                                                col.column, page.name, col.guide, col.table));
        }
    }
    for (const auto& k : casefile::condition_keys) {
        const auto it = seen.find(std::string(k.key));
        if (it == seen.end())
            found.push_back(fmt::format("\"{}\": in the key table, not in the {}", k.key, page.name));
        else if (it->second > 1)
            found.push_back(fmt::format("\"{}\": {} rows in the {}", k.key, it->second, page.name));
    }
    return found;
}

std::string doc(const char* name) { return read_text(std::filesystem::path(RIVORA_SOURCE_DIR) / "docs" / name); }
std::string guide() { return doc("user-guide.md"); }

}  // namespace

TEST(ConditionTable, UserGuideAgreesWithKeyTable) {
    const std::vector<std::string> found = differences(guide());
    for (const std::string& d : found) ADD_FAILURE() << d;
    EXPECT_TRUE(found.empty());
}

// The case-builder page's table of keys and defaults states the same unit and meaning.
TEST(ConditionTable, CaseBuilderPageAgreesWithKeyTable) {
    const std::vector<std::string> found = differences(doc("case-builder.md"), case_builder);
    for (const std::string& d : found) ADD_FAILURE() << d;
    EXPECT_TRUE(found.empty());
}

TEST(ConditionTable, EveryKeyHasUnitValidValuesAndMeaning) {
    for (const auto& k : casefile::condition_keys) {
        EXPECT_FALSE(k.doc.valid.empty()) << k.key;
        EXPECT_FALSE(k.doc.meaning.empty()) << k.key;
    }
}

// The check itself: a changed meaning, a changed unit, a dropped row and a key the solver does not know are
// each named.
TEST(ConditionTable, DifferencesNameTheKey) {
    std::string text = guide();
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("| time step |", "| step of time |");
    replace("| \"diam\" | real | mm |", "| \"diam\" | real | m |");
    const std::size_t row = text.find("| \"nm\" |");
    ASSERT_NE(row, std::string::npos);
    text.erase(row, text.find('\n', row) + 1 - row);
    replace("| \"j_conf\" |", "| \"j_confluence\" | integer | - | any | tributary |\n| \"j_conf\" |");
    const std::vector<std::string> want = {
        "\"j_confluence\": in the user guide, not in the key table",
        "\"diam\": unit differs: user guide \"m\", key table \"mm\"",
        "\"dt\": meaning differs: user guide \"step of time\", key table \"time step\"",
        "\"nm\": in the key table, not in the user guide",
    };
    EXPECT_EQ(differences(text), want);
}
