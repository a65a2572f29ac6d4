// The package builder of the installer-side tests, built into this program.
#include "tests/stubs/setup/eventsystem/TestPackageBuilder.cpp"
