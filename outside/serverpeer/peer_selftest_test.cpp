#include <gtest/gtest.h>
TEST(PeerSelfTest, Placeholder) {}
