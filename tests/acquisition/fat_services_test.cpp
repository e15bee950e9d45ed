#include <gtest/gtest.h>
TEST(FatServicesPlaceholder, Nothing) {}
