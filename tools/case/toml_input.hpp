// Reading TOML case descriptions: the helpers that every part of a description uses (typed values,
// allowed keys, tables), with messages that name the key and what was found.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace rivora::casebuild::toml_read {

[[noreturn]] void fail(std::string_view what);  // throws std::runtime_error
toml::table parse(std::string_view text, std::string_view source);
std::string_view node_kind(const toml::node& n);  // "an integer", "a list", ...
std::optional<double> number(const toml::node& n);
std::vector<double> numbers(const toml::node& n, std::string_view where);  // a non-empty list of numbers
// Fails naming the first key of t not in `allowed` and listing them.
void only_keys(const toml::table& t, std::string_view where, std::initializer_list<std::string_view> allowed);
// [name] of doc as a table; nullptr when absent; fails when it is no table.
const toml::table* section(const toml::table& doc, std::string_view name);

}  // namespace rivora::casebuild::toml_read
