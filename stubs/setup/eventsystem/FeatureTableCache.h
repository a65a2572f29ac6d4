#pragma once
// The process-wide copy of the package's Feature, TW_PreRequisite, Condition
// and UIText tables that the feature trees and lists read on the UI thread.
//
// Threads: no lock. The installer thread writes it (Load, Clear) only between
// dialogs, while no dialog reads it; dialogs read it on the UI thread.
//
// Records live behind stable pointers until Clear: a second Load without
// Clear keeps every cached record and map entry unchanged and appends each
// Feature row's (old) record to the ordered list again, so the list may hold
// a record twice. Consumers skip records whose Placed flag is set.
#include "stubs/setup/eventsystem/FeatureRecord.h"
#include "stubs/setup/eventsystem/PrerequisiteRow.h"
#include <cstdint>
#include <string>
#include <vector>

class MsiDbSupport;

class FeatureTableCache {
public:
    FeatureTableCache() = delete;

    // Reads Feature (ordered by Display), TW_PreRequisite (the rows emptied
    // first), Condition and UIText through db, in that order. A table that
    // cannot be read adds nothing; nothing is reported. A Condition row of a
    // feature not cached is skipped; of the others a true (or empty)
    // condition sets the record's Level, and the first row of each level
    // enters LevelConditions. A UIText key already cached keeps its text.
    // Nothing for a null db.
    static void Load(MsiDbSupport* db);
    // Empties the four containers and destroys the records.
    static void Clear();
    // The record of that exact (case-sensitive) name, or null.
    static FeatureRecord* FindFeature(const std::wstring& name);
    // The records in the order their rows were read (ascending Display, rows
    // of equal Display as the database gave them).
    static const std::vector<FeatureRecord*>& OrderedFeatures();
    static const std::vector<PrerequisiteRow>& PrerequisiteRows();
    // The cached Text of that exact key; empty when not cached.
    static std::wstring LookupUiText(const std::wstring& key);
    // Clears Placed in every record of the ordered list.
    static void ClearPlacedFlags();
    // For every record, every LevelCondition in list order whose condition
    // db finds true sets Level: the last true entry wins; none true keeps
    // Level. Nothing for a null db.
    static void ApplyLevelConditions(MsiDbSupport* db);

    // Number of cached records (map entries): the longest possible ancestor
    // chain.
    static size_t FeatureCount();
    // True when the feature has no Feature_Parent, or every ancestor up to a
    // top-level feature is cached and has non-zero Display and Level. False
    // when an ancestor is hidden, missing from the cache, or the chain loops:
    // the walk stops after FeatureCount() steps, so a cyclic Feature_Parent
    // hides the feature instead of looping.
    static bool AncestorsShown(const FeatureRecord& feature);

    // The C-runtime decimal conversion of a Display or Level text: leading
    // blanks and a sign allowed, stops at the first non-digit, 0 without a
    // number; saturates at the 32-bit limits.
    static int32_t ParseNumber(const std::wstring& text);
};
