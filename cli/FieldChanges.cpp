/*
 * Renders field values, and lists of old and new values, as text or as JSON. FieldValueText and
 * WriteFieldValue visit the same variant in parallel, so a change to its alternatives concerns
 * both. WriteHeroChanges nests the other JSON functions: the record keys first, then the array of
 * changes in the same object. No state is kept here; commas and indentation are tracked by the
 * writer passed along, so calls must come in document order.
 */
#include "cli/FieldChanges.h"

#include <type_traits>

#include "cli/SaveAccess.h"
#include "model/HexText.h"
#include "model/SaveHeader.h"

namespace q4::cli {

std::string FieldValueText(const TFieldValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The alternative's type picks the branch at compile time. The last branch takes
            // whatever type remains and treats it as a list of 32-bit numbers.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "(none)";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return ShownText(v);
            } else {
                // An empty list reads like a missing value here, while WriteFieldValue keeps the
                // two apart as [] and null.
                if (v.empty()) return "(none)";
                std::string text;
                for (const std::int32_t n : v) {
                    if (!text.empty()) text += ' ';
                    text += std::to_string(n);
                }
                return text;
            }
        },
        value);
}

void WriteFieldValue(TJsonWriter& w, const TFieldValue& value) {
    std::visit(
        [&w](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                w.Null();
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                w.Number(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                w.String(ShownText(v));
            } else {
                // Inline keeps the list on one line: 3 and 7 give [3, 7].
                w.BeginArray(true);
                for (const std::int32_t n : v) w.Number(n);
                w.EndArray();
            }
        },
        value);
}

void PrintChanges(std::ostream& out, const std::vector<TFieldChange>& changes) {
    for (const TFieldChange& c : changes) out << "  " << c.Field << ": " << FieldValueText(c.Old) << " -> " << FieldValueText(c.New) << '\n';
}

// Writes members without braces, so the caller must have an object open and close it afterwards.
void WriteHeroRecordKeys(TJsonWriter& w, const std::string& rawName, std::int32_t offset) {
    w.Key("Name");
    w.String(ShownText(rawName));
    w.Key("Offset");
    w.String(HeroOffsetText(offset));
}

void WriteHeroChanges(TJsonWriter& w, const std::string& rawName, std::int32_t offset,
                      const std::vector<TFieldChange>& changes) {
    w.BeginObject();
    WriteHeroRecordKeys(w, rawName, offset);
    w.Key("Changes");
    WriteChanges(w, changes);
    w.EndObject();
}

void WriteChanges(TJsonWriter& w, const std::vector<TFieldChange>& changes) {
    w.BeginArray();
    for (const TFieldChange& c : changes) {
        w.BeginObject();
        w.Key("Field");
        w.String(c.Field);
        w.Key("Old");
        WriteFieldValue(w, c.Old);
        w.Key("New");
        WriteFieldValue(w, c.New);
        w.EndObject();
    }
    w.EndArray();
}

std::string HeroHeading(const std::string& rawName, std::int32_t offset) {
    return ShownText(rawName) + " at " + HeroOffsetText(offset);
}

}  // namespace q4::cli
