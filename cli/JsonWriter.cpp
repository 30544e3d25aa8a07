/*
 * Streams JSON directly to the output, remembering just a stack of open levels and whether a key
 * awaits its value. Keys and values alike pass through BeforeValue, which writes the comma and
 * line break due at that point. Callers must pair each Begin with its End, since closing reads the
 * top of the stack.
 */
#include "cli/JsonWriter.h"

#include <array>
#include <string>

namespace q4::cli {

std::string JsonQuoted(std::string_view utf8) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    out.reserve(utf8.size() + 2);
    out.push_back('"');
    for (const char ch : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
        // control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

TJsonWriter::~TJsonWriter() {
    // With a level still open, as when an exception unwinds past the writer, no line end is added.
    if (levels_.empty()) out_ << '\n';
}

void TJsonWriter::NewLine() {
    out_ << '\n';
    for (std::size_t i = 0; i < levels_.size(); ++i) out_ << "  ";
}

void TJsonWriter::BeforeValue() {
    // Key has already written the comma and line break, so the value just follows on the same
    // line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    TLevel& level = levels_.back();
    if (!level.Empty) out_ << ',';
    if (level.Inline) {
        if (!level.Empty) out_ << ' ';
    } else {
        NewLine();
    }
    level.Empty = false;
}

void TJsonWriter::BeginObject() {
    BeforeValue();
    out_ << '{';
    levels_.push_back({false, false, true});
}

void TJsonWriter::EndObject() {
    // Empty is read before the pop discards it, and the pop comes before NewLine so that the brace
    // is indented like the line that opened the object.
    const bool empty = levels_.back().Empty;
    levels_.pop_back();
    if (!empty) NewLine();
    out_ << '}';
}

void TJsonWriter::BeginArray(bool inlineElements) {
    BeforeValue();
    out_ << '[';
    levels_.push_back({true, inlineElements, true});
}

void TJsonWriter::EndArray() {
    const TLevel level = levels_.back();
    levels_.pop_back();
    if (!level.Empty && !level.Inline) NewLine();
    out_ << ']';
}

void TJsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ << JsonQuoted(name) << ": ";
    afterKey_ = true;
}

void TJsonWriter::String(std::string_view utf8) {
    BeforeValue();
    out_ << JsonQuoted(utf8);
}

void TJsonWriter::Number(std::int64_t value) {
    BeforeValue();
    out_ << value;
}

void TJsonWriter::Bool(bool value) {
    BeforeValue();
    out_ << (value ? "true" : "false");
}

void TJsonWriter::Null() {
    BeforeValue();
    out_ << "null";
}

}  // namespace q4::cli
