// Where the box list's entries live: blocks of memory mapped from the system, each filled with
// entries one after another in the order they are made, so that the entries of a level file,
// made in list order, lie in memory as an array of 624-byte entries. The drawing hands such a run
// to OpenGL as one array of corners. A block goes back to the system when its last entry goes;
// memory that cannot be had is std::bad_alloc, as from any `new`.
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "main.h"

namespace veltrask {

namespace {

constexpr std::size_t block_size = std::size_t{4} << 20U;  // also the block's alignment
constexpr std::size_t head_size = 64;                      // the block's own record, then entries
constexpr std::size_t entry_size = sizeof(quad_container);
constexpr std::size_t entries_per_block = (block_size - head_size) / entry_size;

struct block_head {
  std::size_t made = 0;  // entries handed out, the next one follows them
  std::size_t live = 0;  // entries not yet released
};
static_assert(sizeof(block_head) <= head_size);

block_head* filling = nullptr;  // the block new entries come from

// A new block at an address that is a multiple of its size, so that an entry's block is found
// from the entry's address.
block_head* map_block() {
  void* mapped =
      mmap(nullptr, 2 * block_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(mapped);
  const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(start) % block_size;
  const std::size_t head = misaligned == 0 ? 0 : block_size - misaligned;
  char* const block = start + head;
  if (head > 0) munmap(start, head);
  munmap(block + block_size, block_size - head);
  return new (block) block_head;
}

}  // namespace

void* quad_container::operator new(std::size_t size) {
  if (size != entry_size) throw std::bad_alloc();
  if (filling == nullptr || filling->made == entries_per_block) filling = map_block();
  char* const entry = reinterpret_cast<char*>(filling) + head_size + filling->made * entry_size;
  ++filling->made;
  ++filling->live;
  return entry;
}

void quad_container::operator delete(void* entry) noexcept {
  if (entry == nullptr) return;
  char* const at = static_cast<char*>(entry);
  auto* const block =
      reinterpret_cast<block_head*>(at - reinterpret_cast<std::uintptr_t>(at) % block_size);
  if (--block->live > 0) return;
  if (block == filling) {
    block->made = 0;  // the block is filled again from its start
    return;
  }
  munmap(block, block_size);
}

}  // namespace veltrask
