/*
 * Turns tick reports and single happenings into events and hands them to the registered listeners,
 * in the order they were added. Each publishing call delivers one batch, synchronously, before it
 * returns. The list is shared by the whole process, so a listener hears only what is published
 * after it joins.
 */
#include "core/events.h"

#include <utility>

namespace veltrask {

namespace {

std::vector<event_listener> listeners;

game_event event_of_kind(event_kind kind) {
  game_event event;
  event.kind = kind;
  return event;
}

void publish(const std::vector<game_event>& events) {
  if (events.empty()) return;
  // A listener must not add or clear listeners while it is called: that would invalidate this
  // loop's iterators.
  for (const event_listener& listener : listeners) listener(events);
}

}  // namespace

void listen_to_events(event_listener listener) {
  listeners.push_back(std::move(listener));
}

void forget_event_listeners() {
  listeners.clear();
}

std::vector<game_event> events_of(const tick_report& report) {
  std::vector<game_event> events;
  if (report.space_pressed) events.push_back(event_of_kind(event_kind::space_down));
  if (report.space_released) events.push_back(event_of_kind(event_kind::space_up));
  if (report.paused) events.push_back(event_of_kind(event_kind::pause));
  if (report.resumed) events.push_back(event_of_kind(event_kind::resume));
  if (report.quit) {
    events.push_back(event_of_kind(event_kind::quit));
    return events;
  }
  // Key events still go out when the tick did not run: a report with paused set and ran false
  // gives just the pause event.
  if (!report.ran) return events;
  game_event tick = event_of_kind(event_kind::tick);
  tick.tick = report.tick;
  tick.held = report.climb_held;
  tick.distance = report.distance;
  tick.height = report.height;
  tick.speed = report.forward_speed;
  tick.score = report.score;
  events.push_back(tick);
  if (report.speed_rose) {
    game_event faster = event_of_kind(event_kind::faster);
    faster.speed = report.forward_speed;
    events.push_back(faster);
  }
  if (report.crashed) {
    game_event crash = event_of_kind(event_kind::crash);
    crash.hit = report.hit;
    crash.box = report.box;
    events.push_back(crash);
  }
  // Not an alternative to the crash: a level-file tick can set both, and then the crash comes
  // first.
  if (report.won) events.push_back(event_of_kind(event_kind::win));
  return events;
}

void publish_report(const tick_report& report) {
  // Spares building the event vector on every tick when nobody listens.
  if (listeners.empty()) return;
  publish(events_of(report));
}

void publish_table_answer(table_answer answer, int rank, float score, bool made) {
  game_event event = event_of_kind(event_kind::table);
  event.made = made;
  event.answer = answer;
  event.rank = rank;
  event.score = score;
  publish({event});
}

void publish_start(const game_event& start) {
  publish({start});
}

bool events_heard() {
  return !listeners.empty();
}

void publish_error(const std::string& message) {
  game_event event = event_of_kind(event_kind::error);
  event.message = message;
  publish({event});
}

}  // namespace veltrask
