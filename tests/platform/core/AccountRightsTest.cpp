#include "platform/core/AccountRights.h"
#include "platform/core/AdminRightsTest.h"
#include <gtest/gtest.h>

namespace {

TEST(AccountRights, UserSessionIsNotLocalSystem) { EXPECT_FALSE(IsLocalSystemAccount()); }

// Wine grants every process the rights of an elevated administrator and its
// service-database lock always succeeds, so only the true answer shows here.
TEST(AccountRights, AdministratorMayLockTheServiceDatabase) {
    AdminRightsTest test;
    EXPECT_EQ(0u, test.GetLoadError());
    EXPECT_TRUE(test.HasAdminRights());
    EXPECT_TRUE(test.HasAdminRights());  // the lock was released
}

}  // namespace
