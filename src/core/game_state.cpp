// The window's game and its level, and the list records' teardown.
#include <utility>

#include "core/box_index.h"
#include "core/main.h"
#include "core/world.h"

namespace veltrask {

game_state the_game;
world the_world;

// These names are references into the_game and the_world, so a write through either side is seen
// by the other.
position_t& camera = the_game.camera;
position_t& lookat = the_game.lookat;
float& pwr = the_game.pwr;
float& _pwr_ = the_game._pwr_;
int& random_level = the_game.random_level;
int& _pause_ = the_game._pause_;
int& gover = the_game.gover;
int& gwin = the_game.gwin;
int& ghigh = the_game.ghigh;
int& spacehold = the_game.spacehold;
char (&highscorer)[20] = the_game.highscorer;
char (&score)[20] = the_game.score;
std::string& level_file_name = the_game.level_file_name;
int window = 0;

std::unique_ptr<level_struct>& level_first = the_world.level_first;
std::unique_ptr<quad_container_t>& level = the_world.level;
std::unique_ptr<quad_container_t>& container_first = the_world.container_first;
box_index& level_box_index = the_world.boxes;

namespace {

// Unlinks a singly linked list one record at a time, so that no destructor recurses.
template <typename Record>
void release_chain(std::unique_ptr<Record> head) {
  while (head) head = std::move(head->next);
}

}  // namespace

// next is not copied and starts empty: the copy is a lone record, and the other list keeps sole
// ownership of its tail.
quad_container::quad_container(const quad_container& other)
    : box_body(other), textured(other.textured), texture(other.texture) {}

quad_container& quad_container::operator=(const quad_container& other) {
  // Without this check, assigning a record to itself would free its own tail below.
  if (this == &other) return *this;
  static_cast<box_body&>(*this) = other;
  textured = other.textured;
  texture = other.texture;
  next = nullptr;
  return *this;
}

// Each step detaches the following record before the old head is deleted, so a long list needs no
// deep stack.
quad_container::~quad_container() {
  release_chain(std::move(next));
}
level_struct::~level_struct() {
  release_chain(std::move(next));
}

void reset_game_state(game_state& game) {
  game.camera = {0.0F, 0.0F, 0.0F};
  game.gover = 0;
  game.gwin = 0;
  game.ghigh = 0;
  // A reset game starts paused.
  game._pause_ = 1;
  game.pwr = 0.0F;
  game.lookat = {0.0F, 0.0F, 0.0F};
  // These three take the defaults of a fresh game_state; members not set here, such as highscorer
  // and level_file_name, keep their values.
  const game_state start;
  game.makeitharder = start.makeitharder;
  game.lastz = start.lastz;
  game.ticks = start.ticks;
}

void reset_game_state() {
  reset_game_state(the_game);
}

// Keeps the records 0 to frame: a frame of 2 leaves three. A list that ends sooner, or is empty,
// is unchanged.
void cut_tunnel_after(world& level_world, long frame) {
  level_struct* cut = level_world.level_first.get();
  for (long step = 0; cut != nullptr && step < frame; ++step) cut = cut->next.get();
  if (cut != nullptr) release_chain(std::move(cut->next));
}

}  // namespace veltrask
