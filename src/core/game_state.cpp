// Definitions of the shared flight state and the list records' teardown.
#include <utility>

#include "core/engine.h"
#include "core/main.h"

namespace veltrask {

position_t camera{0.0F, 0.0F, 0.0F};
position_t lookat{0.0F, 0.0F, 0.0F};
float pwr = 0.0F;
float _pwr_ = 2.0F;
int random_level = 0;
int _pause_ = 0;
int gover = 0;
int gwin = 0;
int ghigh = 0;
int spacehold = 0;
char highscorer[20] = {};
char score[20] = {};
std::string level_file_name;
int window = 0;

namespace {

// Unlinks a singly linked list one record at a time, so that no destructor recurses.
template <typename Record>
void release_chain(std::unique_ptr<Record> head) {
  while (head) head = std::move(head->next);
}

}  // namespace

quad_container::quad_container(const quad_container& other)
    : box_body(other), textured(other.textured), texture(other.texture) {}

quad_container& quad_container::operator=(const quad_container& other) {
  if (this == &other) return *this;
  static_cast<box_body&>(*this) = other;
  textured = other.textured;
  texture = other.texture;
  next = nullptr;
  return *this;
}

quad_container::~quad_container() {
  release_chain(std::move(next));
}
level_struct::~level_struct() {
  release_chain(std::move(next));
}

void reset_game_state() {
  camera = {0.0F, 0.0F, 0.0F};
  gover = 0;
  gwin = 0;
  ghigh = 0;
  _pause_ = 1;
  pwr = 0.0F;
  lookat = {0.0F, 0.0F, 0.0F};
  reset_tick_marks();
}

}  // namespace veltrask
