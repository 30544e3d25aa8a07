#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/JsonWriter.h"
#include "model/HeroFields.h"

namespace q4::cli {

// A field's value in text ("(none)" for no value or no spells) and in JSON,
// as `hero`, apply and diff show it; texts are the save's Latin-1 shown in
// UTF-8.
[[nodiscard]] std::string FieldValueText(const TFieldValue& value);
void WriteFieldValue(TJsonWriter& w, const TFieldValue& value);

// Field changes as apply and diff print them. Text: one line per field,
// "  Level: 12 -> 30". JSON: an array of {"Field", "Old", "New"}, the values
// as `hero --json` writes them.
void PrintChanges(std::ostream& out, const std::vector<TFieldChange>& changes);
void WriteChanges(TJsonWriter& w, const std::vector<TFieldChange>& changes);
// The members that name a hero record in every JSON object about one: Name
// (shown in UTF-8) and Offset (8 hex digits).
void WriteHeroRecordKeys(TJsonWriter& w, const std::string& rawName, std::int32_t offset);
// One hero's changes as a JSON object: Name, Offset, Changes.
void WriteHeroChanges(TJsonWriter& w, const std::string& rawName, std::int32_t offset,
                      const std::vector<TFieldChange>& changes);

// A hero record as the heading of its changes: "Gorlag at 000012AB".
[[nodiscard]] std::string HeroHeading(const std::string& rawName, std::int32_t offset);

}  // namespace q4::cli
