#include "msgarea/sink_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace pellmor {
namespace {

TEST(SinkStreamTest, BytesReachTheSinkWholeAndInOrder) {
  StringByteSink sink;
  std::string expected;
  {
    SinkStream out(sink, [] { return std::string("unused"); });
    // Several times the stream's buffer, in pieces that do not divide it.
    for (int i = 0; i < 30000; ++i) {
      const std::string piece = std::to_string(i) + std::string(i % 7, 'x') + '\n';
      out << piece;
      expected += piece;
    }
    EXPECT_TRUE(out);
    EXPECT_FALSE(out.failure());
  }  // the rest is written when the stream goes
  EXPECT_EQ(sink.bytes(), expected);
}

}  // namespace
}  // namespace pellmor
