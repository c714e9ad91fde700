// Boxes are cut from large blocks: each box has room of its own, and a block goes back to the
// system with the last of its boxes, whatever the order they go in, but for the newest block,
// which the next boxes are taken from.
#include "core/box_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/main.h"

namespace veltrask {
namespace {

TEST(BoxMemory, BoxesHaveRoomOfTheirOwnAndBlocksGoWithTheirLastBox) {
  const std::size_t held_before = box_blocks_held();
  constexpr std::size_t size = sizeof(quad_container_t);
  // Enough for several blocks.
  std::vector<unsigned char*> boxes;
  for (int i = 0; i < 12000; ++i) {
    auto* const box = static_cast<unsigned char*>(take_box_memory(size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(box) % alignof(quad_container_t), 0U);
    std::memset(box, i % 251, size);
    boxes.push_back(box);
  }
  EXPECT_GE(box_blocks_held(), held_before + 3);
  std::vector<unsigned char*> sorted = boxes;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], size);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    ASSERT_EQ(boxes[i][0], i % 251) << "box " << i << " was written over";
    ASSERT_EQ(boxes[i][size - 1], i % 251) << "box " << i << " was written over";
  }

  // Every other box first, then the rest from the newest: no block goes while a box is left in
  // it, and at the end only the newest is left, taken from its start again.
  for (std::size_t i = 0; i < boxes.size(); i += 2) give_back_box_memory(boxes[i], size);
  EXPECT_GE(box_blocks_held(), held_before + 3);
  for (std::size_t i = boxes.size() - 1; i < boxes.size(); i -= 2) {
    give_back_box_memory(boxes[i], size);
  }
  EXPECT_EQ(box_blocks_held(), 1U);
  // The next box is the newest block's first again, and no block is added for it.
  const auto block_of = [](const unsigned char* box) {
    return reinterpret_cast<std::uintptr_t>(box) >> 21U;  // blocks of 2 MiB
  };
  const unsigned char* first_in_newest = boxes.back();
  for (const unsigned char* box : boxes) {
    if (block_of(box) == block_of(boxes.back())) first_in_newest = std::min(first_in_newest, box);
  }
  void* const again = take_box_memory(size);
  EXPECT_EQ(again, first_in_newest);
  EXPECT_EQ(box_blocks_held(), 1U);
  give_back_box_memory(again, size);
}

// A box list made and released through the game's own records: the memory of a level goes with it.
TEST(BoxMemory, ALevelsBoxesGoWithIt) {
  const std::size_t held_before = box_blocks_held();
  auto head = std::make_unique<quad_container_t>();
  quad_container_t* tail = head.get();
  for (int i = 0; i < 20000; ++i) {
    tail->next = std::make_unique<quad_container_t>();
    tail = tail->next.get();
    tail->min_z = static_cast<float>(i);
  }
  EXPECT_GT(box_blocks_held(), held_before);
  const quad_container_t copy(*tail);
  EXPECT_EQ(copy.min_z, 19999.0F);
  head.reset();
  EXPECT_EQ(box_blocks_held(), 1U) << "the newest block stays for the next boxes";
}

#if defined(__SANITIZE_ADDRESS__)
// A box is marked unused when it goes, though its block stays: AddressSanitizer still catches a
// box used after it was released.
TEST(BoxMemoryDeathTest, ABoxUsedAfterItWentIsCaught) {
  auto keep = std::make_unique<quad_container_t>();  // keeps the block
  auto gone = std::make_unique<quad_container_t>();
  const quad_container_t* const dangling = gone.get();
  gone.reset();
  EXPECT_DEATH({ [[maybe_unused]] volatile float z = dangling->min_z; }, "use-after-poison");
}
#endif

}  // namespace
}  // namespace veltrask
