#pragma once
// A real installer session over a small package built in a scratch folder:
// the minimal package plus Error rows 8, 14 and 15, a UIText table, a Binary
// table with two streams and a component whose name begins with "__".
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <memory>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/support/ScratchFolder.h"

class InstallerSessionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
};
