// Minimal JSON reader for the gzipped JSON-lines test vectors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace m68k_test {

struct json {
    enum kind_t { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<json> items;
    std::map<std::string, json> fields;

    const json& operator[](const std::string& key) const;
    const json& operator[](size_t i) const { return items.at(i); }
    bool has(const std::string& key) const { return fields.count(key) != 0; }
    uint32_t u32() const { return (uint32_t)(int64_t)number; }
};

// Parses one JSON text; throws std::runtime_error on malformed input.
json parse_json(const std::string& text);
// Reads every line of a gzipped file; false when the file cannot be opened.
bool read_gzip_lines(const std::string& path, std::vector<std::string>& lines);

} // namespace m68k_test
