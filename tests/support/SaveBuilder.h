#pragma once

// The tests see the save builder of fixtures/ under their own namespace, so a
// test inside q4::test names TSaveSpec, BuildSave and the rest directly.
#include "fixtures/SaveBuilder.h"

namespace q4::test {

using q4::fixture::BuildHeader;
using q4::fixture::BuildSave;
using q4::fixture::HeroRecordExtent;
using q4::fixture::kMarkerExtended;
using q4::fixture::kMarkerStandard;
using q4::fixture::MakeFiller;
using q4::fixture::PutHeroRecord;
using q4::fixture::StoredName;
using q4::fixture::TBuiltSave;
using q4::fixture::THeaderSpec;
using q4::fixture::THeroSpec;
using q4::fixture::TSaveSpec;
using q4::fixture::WriteSave;

}  // namespace q4::test
