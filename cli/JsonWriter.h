#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace q4::cli {

// A small streaming JSON writer for q4edit's --json output: objects and
// arrays, indented by two blanks per level, one member or element per line;
// an array opened as inline keeps its scalar elements on one line. Strings
// must be UTF-8; quotes, backslashes and control characters are escaped, so
// the output is valid JSON whatever bytes a save holds.
class TJsonWriter {
public:
    explicit TJsonWriter(std::ostream& out) : out_(out) {}
    // Ends the last line once the outermost value is complete.
    ~TJsonWriter();
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray(bool inlineElements = false);
    void EndArray();
    // The member name for the next value inside an object.
    void Key(std::string_view name);
    void String(std::string_view utf8);
    void Number(std::int64_t value);
    void Null();
    void Bool(bool value);

private:
    struct TLevel {
        bool Array = false;
        bool Inline = false;
        bool Empty = true;
    };
    void BeforeValue();
    void NewLine();

    std::ostream& out_;
    std::vector<TLevel> levels_;
    bool afterKey_ = false;
};

// The text as a JSON string literal, quotes included.
[[nodiscard]] std::string JsonQuoted(std::string_view utf8);

}  // namespace q4::cli
