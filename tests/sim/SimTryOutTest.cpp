// What the try-out's simulated instruments promise the user: every FRA
// option's identity is answered whole.
#include <gtest/gtest.h>

#include <string>

#include "sim/SimulatedFra.h"

namespace {

TEST(SimTryOut, EveryFraOptionsIdentityFitsTheIdentityReply) {
  for (int k = 0; k < 12; ++k) {
    const std::string reply = "ID" + gsim::NumberedFraIdentity(k);
    EXPECT_LE(reply.size(), gsim::kReplyTextChars) << reply;
    EXPECT_EQ(reply.rfind("IDGalvora 8140", 0), 0u);
  }
}

}  // namespace
