#include "app/block_grid.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace frame {
namespace {

// Runs the grid over a sequence of device buffer sizes with a block function that writes a
// running frame counter (channel 1 carries the negated count), and returns what the device
// received, buffer after buffer.
struct Recording {
  std::vector<double> left, right;
  int blocks = 0;
};

Recording RunGrid(const std::vector<int>& sizes, int outputs = 2) {
  BlockGrid grid;
  grid.Prepare(2, outputs, 512);
  Recording rec;
  double counter = 0.0;
  for (int n : sizes) {
    // Guard samples on both sides catch writes outside the buffer.
    std::vector<double> out(static_cast<size_t>(outputs) * n + 2, -999.0);
    std::vector<double> in(2 * static_cast<size_t>(n), 0.5);
    double* buffer = out.data() + 1;
    std::fill(buffer, buffer + static_cast<size_t>(outputs) * n, 12345.0);
    grid.Process(in.data(), 2, buffer, outputs, n, [&](double** inputs, double** outs) {
      ++rec.blocks;
      for (int i = 0; i < BlockGrid::kBlockFrames; ++i) {
        EXPECT_TRUE(inputs[0][i] == 0.5 || inputs[0][i] == 0.0);
        outs[0][i] = counter;
        if (outputs > 1) outs[1][i] = -counter;
        counter += 1.0;
      }
    });
    EXPECT_EQ(out.front(), -999.0);
    EXPECT_EQ(out.back(), -999.0);
    rec.left.insert(rec.left.end(), buffer, buffer + n);
    if (outputs > 1) rec.right.insert(rec.right.end(), buffer + n, buffer + 2 * n);
  }
  return rec;
}

TEST(BlockGrid, OutputContinuesWithoutGapOrRepeatForAnyBufferSequence) {
  const struct {
    const char* name;
    std::vector<int> sizes;
  } cases[] = {
      {"all 64", std::vector<int>(20, 64)},
      {"512", std::vector<int>(4, 512)},
      {"all 32", std::vector<int>(40, 32)},
      {"all 96", std::vector<int>(20, 96)},
      {"all 48", std::vector<int>(30, 48)},
      {"all 1", std::vector<int>(300, 1)},
      {"mixed", {32, 96, 1, 64, 63, 65, 128, 7, 200, 48, 48, 64, 1, 1, 1, 8192, 33}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording rec = RunGrid(c.sizes);
    const int total = std::accumulate(c.sizes.begin(), c.sizes.end(), 0);
    ASSERT_EQ(static_cast<int>(rec.left.size()), total);
    for (int i = 0; i < total; ++i) {
      ASSERT_EQ(rec.left[i], i) << "frame " << i;
      ASSERT_EQ(rec.right[i], -i) << "frame " << i;
    }
    // Every block that started was needed: at most one block is ahead of the output.
    EXPECT_EQ(rec.blocks, (total + BlockGrid::kBlockFrames - 1) / BlockGrid::kBlockFrames);
  }
}

TEST(BlockGrid, WholeBlocksRunInPlaceOnTheDeviceBuffers) {
  BlockGrid grid;
  grid.Prepare(2, 2, 512);
  std::vector<double> out(2 * 512), in(2 * 512);
  std::vector<const double*> starts;
  grid.Process(in.data(), 2, out.data(), 2, 512, [&](double** inputs, double** outputs) {
    starts.push_back(outputs[0]);
    EXPECT_EQ(outputs[1] - outputs[0], 512);
    EXPECT_EQ(inputs[0] - in.data(), outputs[0] - out.data());
  });
  ASSERT_EQ(starts.size(), 8u);
  for (size_t b = 0; b < starts.size(); ++b) EXPECT_EQ(starts[b], out.data() + 64 * b);
  EXPECT_EQ(grid.Position(), 0u);
}

TEST(BlockGrid, UnopenedInputChannelsReadZeros) {
  BlockGrid grid;
  grid.Prepare(2, 2, 64);
  std::vector<double> out(2 * 64), in(64, 0.25);
  grid.Process(in.data(), 1, out.data(), 2, 64, [&](double** inputs, double**) {
    EXPECT_EQ(inputs[0][10], 0.25);
    EXPECT_EQ(inputs[1][10], 0.0);
    inputs[1][10] = 7.0;  // a block that scribbles on the zeros does not leave them dirty
  });
  grid.Process(in.data(), 1, out.data(), 2, 64, [&](double** inputs, double**) { EXPECT_EQ(inputs[1][10], 0.0); });
}

}  // namespace
}  // namespace frame
