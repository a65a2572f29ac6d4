#pragma once
// Return values of prerequisite setups kept across a reboot: the store's
// values are named by a prerequisite's RetValPropName and hold a decimal
// number.
class InterbootContext;
class SetupOptions;

// Every prerequisite whose RetValPropName equals a value name of the store
// (the name read in the ANSI code page, compared exactly) takes the value as
// its ReturnValue and gets HasReturnValue. Values that are not whole decimal
// numbers are skipped.
void RestorePrerequisiteResults(InterbootContext& context, SetupOptions& options);
