// The game's events: the line each one is written as, read back whole; what a game's reports tell
// the listeners, keys and end included; and the launcher's channel, which takes only a descriptor
// it may write and never holds the game up.
#include "core/events.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/keyboard.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "format/event_format.h"
#include "format/flight.h"
#include "level_files.h"
#include "shell/event_channel.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

game_event event_of(event_kind kind) {
  game_event event;
  event.kind = kind;
  return event;
}

game_event tick_event(long n, bool held, float distance, float height, float speed, float score) {
  game_event event = event_of(event_kind::tick);
  event.tick = n;
  event.held = held;
  event.distance = distance;
  event.height = height;
  event.speed = speed;
  event.score = score;
  return event;
}

game_event crash_event(hit_kind hit, long box) {
  game_event event = event_of(event_kind::crash);
  event.hit = hit;
  event.box = box;
  return event;
}

game_event table_event(table_answer answer, int rank, float score) {
  game_event event = event_of(event_kind::table);
  event.answer = answer;
  event.rank = rank;
  event.score = score;
  return event;
}

game_event error_event(const std::string& message) {
  game_event event = event_of(event_kind::error);
  event.message = message;
  return event;
}

game_event faster_event(float speed) {
  game_event event = event_of(event_kind::faster);
  event.speed = speed;
  return event;
}

bool same_bits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The fields that `kind` writes, compared bit for bit.
void expect_same(const game_event& read, const game_event& written) {
  EXPECT_EQ(read.kind, written.kind);
  EXPECT_EQ(read.tick, written.tick);
  EXPECT_EQ(read.held, written.held);
  EXPECT_TRUE(same_bits(read.distance, written.distance)) << read.distance;
  EXPECT_TRUE(same_bits(read.height, written.height)) << read.height;
  EXPECT_TRUE(same_bits(read.speed, written.speed)) << read.speed;
  EXPECT_TRUE(same_bits(read.score, written.score)) << read.score;
  EXPECT_EQ(read.hit, written.hit);
  EXPECT_EQ(read.box, written.box);
  EXPECT_EQ(read.answer, written.answer);
  EXPECT_EQ(read.rank, written.rank);
  EXPECT_EQ(read.message, written.message);
  EXPECT_EQ(read.level, written.level);
  EXPECT_EQ(read.level_hash, written.level_hash);
  EXPECT_EQ(read.given_speed, written.given_speed);
  EXPECT_EQ(read.name, written.name);
  EXPECT_EQ(read.build_seed, written.build_seed);
  EXPECT_EQ(read.flight_seed, written.flight_seed);
}

game_event start_event(const char* level, std::optional<std::uint64_t> hash, const char* speed,
                       const char* name, std::uint32_t build, std::uint32_t flight) {
  game_event event = event_of(event_kind::start);
  event.level = level;
  event.level_hash = hash;
  event.given_speed = speed;
  event.name = name;
  event.build_seed = build;
  event.flight_seed = flight;
  return event;
}

struct line_case {
  game_event event;
  const char* line;
};

TEST(EventLines, EachEventHasOneStableLineThatReadsBackWhole) {
  const line_case cases[] = {
      {start_event("gates.lvl", 0x0123456789abcdefULL, "2", "ann", 1766030000U, 1766030001U),
       "start level=gates.lvl hash=0123456789abcdef speed=2 name=ann seed=1766030000 "
       "flight-seed=1766030001\n"},
      // Texts with spaces, '%' or control bytes stay one field each; the tunnel has no file.
      {start_event("", std::nullopt, "3 fast", "a%b\tc=d", 0, 4294967295U),
       "start level= hash=none speed=3%20fast name=a%25b%09c=d seed=0 flight-seed=4294967295\n"},
      {start_event("my levels/x.lvl", 0xffffffffffffffffULL, "-1e3", "", 7, 7),
       "start level=my%20levels/x.lvl hash=ffffffffffffffff speed=-1e3 name= seed=7 "
       "flight-seed=7\n"},
      {event_of(event_kind::space_down), "space-down\n"},
      {event_of(event_kind::space_up), "space-up\n"},
      {event_of(event_kind::pause), "pause\n"},
      {event_of(event_kind::resume), "resume\n"},
      {tick_event(123, true, 302.5F, 12.25F, 2.5F, 756),
       "tick n=123 held=1 distance=302.5 height=12.25 speed=2.5 score=756\n"},
      {tick_event(1, false, 0.1F, -0.0F, -1, 0),
       "tick n=1 held=0 distance=0.100000001 height=-0 speed=-1 score=0\n"},
      {tick_event(7, false, FLT_MAX, -1e-40F, 3.7F, 2147483648.0F),
       "tick n=7 held=0 distance=3.40282347e+38 height=-9.9999461e-41 speed=3.70000005 "
       "score=2.14748365e+09\n"},
      {tick_event(2, false, INFINITY, -INFINITY, 2, 0),
       "tick n=2 held=0 distance=inf height=-inf speed=2 score=0\n"},
      {faster_event(2.5F), "faster speed=2.5\n"},
      {crash_event(hit_kind::box, 17), "crash hit=box box=17\n"},
      {crash_event(hit_kind::above, 0), "crash hit=above\n"},
      {crash_event(hit_kind::below, 0), "crash hit=below\n"},
      {crash_event(hit_kind::tunnel, 0), "crash hit=tunnel\n"},
      {crash_event(hit_kind::bar, 0), "crash hit=bar\n"},
      {event_of(event_kind::win), "win\n"},
      {table_event(table_answer::entered, 3, 756), "table answer=entered rank=3 score=756\n"},
      {table_event(table_answer::not_entered, 0, 8), "table answer=not-entered score=8\n"},
      {table_event(table_answer::waiting, 0, 8), "table answer=waiting score=8\n"},
      {table_event(table_answer::given_up, 0, 8), "table answer=given-up score=8\n"},
      {event_of(event_kind::quit), "quit\n"},
      {error_event("Can't open highscore file for writing! a b.hgh: Permission denied"),
       "error message=Can't open highscore file for writing! a b.hgh: Permission denied\n"},
  };
  for (const line_case& c : cases) {
    const std::string line = encode_event(c.event);
    EXPECT_EQ(line, c.line);
    const std::optional<game_event> read =
        decode_event(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read) << line;
    expect_same(*read, c.event);
  }
}

TEST(EventLines, AMessageStaysOneLine) {
  EXPECT_EQ(encode_event(error_event("a\nb\tc")), "error message=a?b?c\n");
}

TEST(EventLines, ReadersSkipWhatTheyDoNotKnow) {
  EXPECT_FALSE(decode_event(""));
  EXPECT_FALSE(decode_event("[D] Crashed (hit an obstacle)"));
  EXPECT_FALSE(decode_event("ticks n=3"));
  // Fields added later, and values that do not read, leave the rest as they are.
  const std::optional<game_event> tick =
      decode_event("tick n=9 held=1 distance=x wind=3 speed=2.5 score=18 extra");
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->tick, 9);
  EXPECT_TRUE(tick->held);
  EXPECT_EQ(tick->distance, 0.0F);
  EXPECT_EQ(tick->speed, 2.5F);
  EXPECT_EQ(tick->score, 18.0F);
}

// --- what a game's reports tell ------------------------------------------------------------

std::vector<std::string> heard;  // the lines the test's listener heard, one batch a string

void listen_here() {
  heard.clear();
  listen_to_events([](const std::vector<game_event>& events) {
    std::string batch;
    for (const game_event& event : events) batch += encode_event(event);
    heard.push_back(batch);
  });
}

// A level file game at speed 2: the course ends at 1000, the file's second obstacle is a wall
// across it at distance 21 to 30.
void start_walled_level() {
  using testing::make_box;
  using testing::record_of;
  testing::write_file("one.lvl",
                      level_bytes(make_box(-20, 20, -1e7F, 1e7F, 0, 1000),
                                  {record_of(QUAD_COLOR, make_box(-20, 20, 50, 60, 5, 6)),
                                   record_of(QUAD_COLOR, make_box(-20, 20, -1e7F, 1e7F, 21, 30))}));
  random_level = 0;
  level_file_name = "one.lvl";
  _pwr_ = 2.0F;
  std::strcpy(highscorer, "pilot");
  loadlevel();
  reset_game_state();
}

std::string tick_line(long n, bool held, float distance, float height) {
  return encode_event(tick_event(n, held, distance, height, 2, 2 * distance));
}

TEST(GameEvents, KeysTicksAndTheEndReachTheListenerInOrder) {
  testing::temp_dir dir;
  start_walled_level();
  listen_here();

  act_on_tick(keyboard('u', 0, 0));  // resumes: the key's tick runs
  act_on_tick(keyboard(' ', 0, 0));  // climbs from here
  act_on_tick(keyboardup(' ', 0, 0));
  act_on_tick(keyboard('p', 0, 0));
  act_on_tick(keyboard('p', 0, 0));  // paused already: nothing to tell
  act_on_tick(keyboard('u', 0, 0));
  while (_pause_ == 0) run_tick();

  ASSERT_GE(heard.size(), 6U);
  EXPECT_EQ(heard[0], "resume\n" + tick_line(1, false, 2, 0));
  // Space sets the climb to 0.5 a tick; gravity slows it from the tick after the release.
  EXPECT_EQ(heard[1], "space-down\n" + tick_line(2, true, 4, 0.5F));
  EXPECT_EQ(heard[2], "space-up\n" + tick_line(3, false, 6, 1.0F));
  EXPECT_EQ(heard[3], "pause\n");
  EXPECT_EQ(heard[4],
            "resume\n" + tick_line(4, false, 8, 1.0F + static_cast<float>(0.5F - gravity)));
  // Flying on at 2 a tick, the craft is inside the wall from 22 on: tick 11.
  const std::string end = heard[heard.size() - 2];
  EXPECT_EQ(end.substr(0, 7), "tick n=");
  EXPECT_NE(end.find("distance=22 "), std::string::npos) << end;
  EXPECT_NE(end.find("\ncrash hit=box box=2\n"), std::string::npos) << end;
  EXPECT_EQ(heard.back(), "table answer=entered rank=1 score=44 made=1\n");
  EXPECT_EQ(heard.size(), 5U + 7U + 1U) << "one batch a tick, and the table's answer";
}

TEST(GameEvents, QuitIsToldAlone) {
  listen_here();
  publish_report(keyboard('q', 0, 0));
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0], "quit\n");
}

// A crash at `score` in the tunnel, whose table is "random generated.hgh".
tick_report crash_with_score(float score) {
  tick_report report;
  report.ran = true;
  report.crashed = true;
  report.hit = hit_kind::bar;
  report.score = score;
  return report;
}

// The table answers once the write is done: at once when the table is free, later when another
// program holds it, and a quit while it waits gives the write up.
TEST(GameEvents, TheTableAnswersEachEndWhenItsWriteIsDone) {
  testing::temp_dir dir;
  level_file_name = "random generated";
  std::strcpy(highscorer, "bob");
  listen_here();
  act_on_tick(crash_with_score(900));
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[1], "table answer=entered rank=1 score=900 made=1\n") << "the first table";

  reset_score_record();
  const int holder = open("random generated.hgh", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  heard.clear();
  act_on_tick(crash_with_score(800));
  poll_table_write();
  poll_table_write();
  ASSERT_EQ(heard.size(), 2U) << "a write that goes on waiting is told once";
  EXPECT_EQ(heard[1], "table answer=waiting score=800\n");
  close(holder);
  poll_table_write();
  ASSERT_EQ(heard.size(), 3U);
  EXPECT_EQ(heard[2], "table answer=entered rank=2 score=800\n");

  reset_score_record();
  const int second = open("random generated.hgh", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(second, LOCK_SH), 0);
  heard.clear();
  act_on_tick(crash_with_score(700));
  give_up_table_write();
  close(second);
  ASSERT_EQ(heard.size(), 3U);
  EXPECT_EQ(heard[1], "table answer=waiting score=700\n");
  EXPECT_EQ(heard[2], "table answer=given-up score=700\n");
}

// --- the launcher's channel ----------------------------------------------------------------

struct pipe_ends {
  int read = -1;
  int write = -1;
  pipe_ends() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  ~pipe_ends() {
    close(read);
    close(write);
  }
  pipe_ends(const pipe_ends&) = delete;
  pipe_ends& operator=(const pipe_ends&) = delete;

  std::string drain() const {
    std::string got;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(read, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    return got;
  }
};

tick_report quit_report() {
  tick_report report;
  report.quit = true;
  return report;
}

TEST(EventChannel, WritesEventsOnlyIntoADescriptorNamedForIt) {
  struct naming {
    std::string value;
    bool taken;
  };
  pipe_ends channel;
  ASSERT_GE(channel.write, 0);
  const std::string fd = std::to_string(channel.write);
  const naming namings[] = {
      {"", false},
      {"abc", false},
      {fd + "x", false},
      {"-" + fd, false},
      {" " + fd, false},
      {"2", false},
      {"1", false},
      {"4000", false},
      {std::to_string(channel.read), false},  // open for reading only
      {fd, true},
  };
  for (const naming& n : namings) {
    forget_event_listeners();
    setenv(event_channel_variable, n.value.c_str(), 1);
    open_event_channel();
    publish_report(quit_report());
    EXPECT_EQ(channel.drain(), n.taken ? "quit\n" : "") << "'" << n.value << "'";
  }
  unsetenv(event_channel_variable);
  forget_event_listeners();
  // The channel owned the descriptor: it is closed with it at the end of the process, not by the
  // test.
  channel.write = -1;
}

TEST(EventChannel, AFullPipeClosesTheChannelInsteadOfHoldingTheGame) {
  pipe_ends channel;
  ASSERT_GE(channel.write, 0);
  const std::string block(4096, 'x');
  while (write(channel.write, block.data(), block.size()) > 0) {
  }
  fcntl(channel.write, F_SETFL, O_WRONLY);  // blocking again, as a launcher might hand it over
  setenv(event_channel_variable, std::to_string(channel.write).c_str(), 1);
  open_event_channel();
  unsetenv(event_channel_variable);
  publish_report(quit_report());  // would block for good on a blocking write
  channel.write = -1;             // the channel closed it
  std::string got = channel.drain();
  EXPECT_EQ(got.find("quit"), std::string::npos);
  char byte = 0;
  EXPECT_EQ(read(channel.read, &byte, 1), 0) << "no writer is left";
}

}  // namespace
}  // namespace veltrask
