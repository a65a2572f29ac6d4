/*
 * Copies the six cell texts into an installer record, where a format template can address them by
 * number.
 */
#include "stubs/setup/controls/PrerequisiteCells.h"

ScopedMsiHandle PrerequisiteCells::MakeRecord() const {
    ScopedMsiHandle record(MsiCreateRecord(6));
    if (!record)
        return record;
    const std::wstring* fields[] = {&DisplayName, &MinVersion, &MaxVersion, &Found, &Status, &Action};
    // Field 0 is reserved for the template, so fields[0] goes to field 1.
    for (unsigned i = 0; i < 6; ++i)
        MsiRecordSetStringW(record.Get(), i + 1, fields[i]->c_str());
    return record;
}
