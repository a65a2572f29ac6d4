#pragma once
// Readers that turn the parsed settings file into the setup's records.
// Section and key names are compared exactly; a missing optional key leaves
// the field's default. None of them reports anything: a failed read is the
// result false.
#include "stubs/setup/bootstrapper/GeneralOptions.h"
#include "stubs/setup/bootstrapper/IniDocument.h"
#include "stubs/setup/bootstrapper/Prerequisite.h"
#include <vector>

// Fills options from the section "GeneralOptions". Always true: a missing
// section leaves every field as it is.
bool ReadGeneralOptions(const IniDocument& document, GeneralOptions& options);

// Reads prerequisite n (from 1): the key "App<n>" of "PREREQUISITES" names
// it and its own section "App<n>". False, with prerequisite partly filled,
// when that key or section is missing, or the entry is incomplete (see
// ReadPrerequisiteKeys). The record is taken as the caller gave it; the
// caller completes state and flags.
bool ReadPrerequisite(const IniDocument& document, int n, Prerequisite& prerequisite);

// Reads the keys of a prerequisite's own section. False when none of
// "SetupFile", "OpenSite" and "Url" (looked for in that order) is present,
// or when a search criterion is incomplete.
bool ReadPrerequisiteKeys(const IniSection& section, Prerequisite& prerequisite);

// Appends the criteria "SearchType<i>" ... for i = 1, 2 ... up to the first
// missing "SearchType<i>". False when a criterion lacks its "SearchString<i>".
bool ReadSearchCriteria(const IniSection& section, std::vector<SearchCriterion>& criteria);
