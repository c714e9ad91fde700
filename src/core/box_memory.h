// Memory for the boxes of a level file's list. A level of a million boxes is a million records of
// the same size, made one after another while the file is read and freed together when the level
// goes: on Linux they are cut from blocks of 2 MiB, each asked of the system as one huge page
// where it has them, so that loading does not spend its time handing out and mapping 4 KiB pages
// one by one. Elsewhere (the web build) they come from the heap.
#pragma once

#include <cstddef>

namespace veltrask {

// Every box starts at a multiple of this: the boxes hold floats, ints and pointers.
inline constexpr std::size_t box_memory_alignment = alignof(void*);

// Memory for one box of `size` bytes (always the same size); std::bad_alloc when there is none.
void* take_box_memory(std::size_t size);
// Gives back what take_box_memory gave for `size`; a block goes back to the system with its last
// box, but for the one boxes are taken from now.
void give_back_box_memory(void* memory, std::size_t size) noexcept;

// The blocks held now, for tests.
std::size_t box_blocks_held();

}  // namespace veltrask
