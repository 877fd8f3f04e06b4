/*
 * A recursive-descent parser walks a string with one cursor. value() looks at the first non-blank
 * character and recurses into objects and arrays, and any mismatch throws std::runtime_error
 * naming the cursor offset. read_gzip_lines decompresses through zlib in 64 KiB blocks and splits
 * on newlines, so each line can then be passed to parse_json.
 */
#include "json_lines.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace m68k_test {
namespace {

struct parser {
    const std::string& s;
    size_t i = 0;

    void skip() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    [[noreturn]] void fail() { throw std::runtime_error("bad JSON at " + std::to_string(i)); }
    void expect(char c) {
        skip();
        if (i >= s.size() || s[i] != c) fail();
        ++i;
    }
    std::string string_value() {
        expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            // A backslash keeps the next character as it is, so an escaped quote or backslash
            // comes through as one character.
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            out += s[i++];
        }
        if (i >= s.size()) fail();
        ++i;
        return out;
    }
    json value() {
        skip();
        if (i >= s.size()) fail();
        json v;
        char c = s[i];
        if (c == '{') {
            v.kind = json::OBJECT;
            ++i;
            skip();
            // If the text ends here, s[i] is the string's terminating null, so parsing goes on and
            // fails in string_value.
            if (s[i] == '}') {
                ++i;
                return v;
            }
            for (;;) {
                std::string key = string_value();
                expect(':');
                // A repeated key keeps its last value.
                v.fields[key] = value();
                skip();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = json::ARRAY;
            ++i;
            skip();
            if (s[i] == ']') {
                ++i;
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                skip();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = json::STRING;
            v.text = string_value();
            return v;
        }
        if (s.compare(i, 4, "true") == 0) {
            v.kind = json::BOOL;
            v.boolean = true;
            i += 4;
            return v;
        }
        if (s.compare(i, 5, "false") == 0) {
            v.kind = json::BOOL;
            i += 5;
            return v;
        }
        // null leaves kind at NUL.
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            return v;
        }
        // Anything else must start a number that strtod accepts; the cursor moves to where strtod
        // stopped.
        char* end = nullptr;
        v.number = std::strtod(s.c_str() + i, &end);
        if (end == s.c_str() + i) fail();
        v.kind = json::NUMBER;
        i = (size_t)(end - s.c_str());
        return v;
    }
};

} // namespace

const json& json::operator[](const std::string& key) const {
    auto it = fields.find(key);
    // A missing key throws with the key's name instead of returning an empty value.
    if (it == fields.end()) throw std::runtime_error("missing key " + key);
    return it->second;
}

json parse_json(const std::string& text) {
    parser p{text};
    return p.value();
}

// Lines are appended to whatever `lines` already holds. Empty lines are dropped, and a trailing \r
// stays in its line, which skip() treats as blank.
bool read_gzip_lines(const std::string& path, std::vector<std::string>& lines) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::string current;
    char buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) {
        for (int k = 0; k < n; ++k) {
            if (buffer[k] == '\n') {
                if (!current.empty()) lines.push_back(std::move(current));
                current.clear();
            } else {
                current += buffer[k];
            }
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    gzclose(f);
    return true;
}

} // namespace m68k_test
