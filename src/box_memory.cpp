#include "box_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace veltrask {

namespace {

// A block is one huge page, aligned to its size, so that a box finds its block by its address.
constexpr std::size_t block_size = std::size_t{2} << 20U;
// The block's count of boxes comes first; the boxes follow.
constexpr std::size_t box_alignment = box_memory_alignment;
constexpr std::size_t first_box = alignof(std::max_align_t);

struct block_header {
  std::size_t live;  // boxes taken and not given back
};
static_assert(sizeof(block_header) <= first_box);

// Boxes are taken one after another from the newest block and never reused once given back; a
// block goes back to the system with its last box. The game runs on one thread.
unsigned char* newest = nullptr;  // the block boxes are taken from, or null
std::size_t newest_used = 0;      // bytes of it taken, the header included
std::size_t blocks_held = 0;

// How far into its block an address lies.
std::size_t offset_in_block(const unsigned char* address) {
  return reinterpret_cast<std::uintptr_t>(address) & (block_size - 1);
}

block_header& header_of(unsigned char* block) {
  return *reinterpret_cast<block_header*>(block);
}

// Marks memory that no box holds, so that AddressSanitizer catches a box used after it went.
void mark_unused(void* memory, std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(memory, size);
#else
  static_cast<void>(memory);
  static_cast<void>(size);
#endif
}

void mark_used(void* memory, std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(memory, size);
#else
  static_cast<void>(memory);
  static_cast<void>(size);
#endif
}

#if defined(__linux__)
// Twice the size is mapped and the ends cut off, which leaves a block aligned to its size; the
// huge page is a hint: where they are off or none is free, the block is mapped page by page.
unsigned char* map_block() {
  void* const area =
      mmap(nullptr, 2 * block_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  auto* const start = static_cast<unsigned char*>(area);
  const std::size_t head = offset_in_block(start) == 0 ? 0 : block_size - offset_in_block(start);
  unsigned char* const block = start + head;
  if (head > 0) munmap(start, head);
  if (head < block_size) munmap(block + block_size, block_size - head);
  madvise(block, block_size, MADV_HUGEPAGE);
  return block;
}

void unmap_block(unsigned char* block) {
  munmap(block, block_size);
}
#else
unsigned char* map_block() {
  void* const block = std::aligned_alloc(block_size, block_size);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<unsigned char*>(block);
}

void unmap_block(unsigned char* block) {
  std::free(block);
}
#endif

void release_block(unsigned char* block) {
  mark_used(block, block_size);
  unmap_block(block);
  --blocks_held;
}

}  // namespace

void* take_box_memory(std::size_t size) {
  const std::size_t slot = (size + box_alignment - 1) / box_alignment * box_alignment;
  if (slot > block_size - first_box) throw std::bad_alloc();
  if (newest == nullptr || newest_used + slot > block_size) {
    unsigned char* const block = map_block();
    ++blocks_held;
    header_of(block).live = 0;
    mark_unused(block + first_box, block_size - first_box);
    // The block before is left to its boxes: it goes with the last of them.
    if (newest != nullptr && header_of(newest).live == 0) release_block(newest);
    newest = block;
    newest_used = first_box;
  }
  unsigned char* const box = newest + newest_used;
  newest_used += slot;
  ++header_of(newest).live;
  mark_used(box, size);
  return box;
}

void give_back_box_memory(void* memory, std::size_t size) noexcept {
  if (memory == nullptr) return;
  auto* const box = static_cast<unsigned char*>(memory);
  unsigned char* const block = box - offset_in_block(box);
  mark_unused(memory, size);
  if (--header_of(block).live > 0) return;
  if (block == newest) newest = nullptr;
  release_block(block);
}

std::size_t box_blocks_held() {
  return blocks_held;
}

}  // namespace veltrask
