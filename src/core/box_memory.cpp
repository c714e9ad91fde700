#include "core/box_memory.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace veltrask {

#if defined(__linux__)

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

// Boxes are taken one after another from the newest block and not reused once given back; a block
// goes back to the system with its last box, but for the newest, which is taken from the start
// again (a level that follows, or a program that makes and frees a few boxes over and over, does
// not map a block each time). The game runs on one thread.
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

// Marks memory as held by a box or by none, so that AddressSanitizer catches a box used after it
// went.
void mark(void* memory, std::size_t size, bool used) {
#if defined(__SANITIZE_ADDRESS__)
  if (used) {
    ASAN_UNPOISON_MEMORY_REGION(memory, size);
  } else {
    ASAN_POISON_MEMORY_REGION(memory, size);
  }
#else
  static_cast<void>(memory);
  static_cast<void>(size);
  static_cast<void>(used);
#endif
}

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

void release_block(unsigned char* block) {
  mark(block, block_size, true);
  munmap(block, block_size);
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
    mark(block + first_box, block_size - first_box, false);
    // The block before is left to its boxes: it goes with the last of them.
    newest = block;
    newest_used = first_box;
  }
  unsigned char* const box = newest + newest_used;
  newest_used += slot;
  ++header_of(newest).live;
  mark(box, size, true);
  return box;
}

void give_back_box_memory(void* memory, std::size_t size) noexcept {
  if (memory == nullptr) return;
  auto* const box = static_cast<unsigned char*>(memory);
  unsigned char* const block = box - offset_in_block(box);
  mark(memory, size, false);
  if (--header_of(block).live > 0) return;
  if (block == newest) {
    newest_used = first_box;
  } else {
    release_block(block);
  }
}

std::size_t box_blocks_held() {
  return blocks_held;
}

#else

// Elsewhere (the web build) there are no huge pages to ask for: boxes come from the heap.
void* take_box_memory(std::size_t size) {
  return ::operator new(size);
}

void give_back_box_memory(void* memory, std::size_t size) noexcept {
  ::operator delete(memory, size);
}

std::size_t box_blocks_held() {
  return 0;
}

#endif

}  // namespace veltrask
