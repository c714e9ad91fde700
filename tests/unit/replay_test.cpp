// Replays: the file read back as written, every damaged, cut off or oversized file refused with
// its reason, and a game recorded from its events flown again by the game without a window
// (veltrask3d-replay) to the same trace lines, byte for byte: in the tunnel, whose bars and floor
// come from `rand`, with space pressed and let go while paused; on a level won, resumed and
// won again; and with the table's answer late, after another program let go of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/keyboard.h"
#include "core/main.h"
#include "core/random_seeds.h"
#include "format/event_format.h"
#include "format/replay_format.h"
#include "level_files.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "temp_dir.h"
#include "tunnel_pilot.h"

#ifndef VELTRASK_REPLAY_GAME
#error "VELTRASK_REPLAY_GAME: the game without a window that flies a replay"
#endif

namespace veltrask {
namespace {

replay_record sample() {
  replay_record r;
  r.level = "my gates.lvl";
  r.level_hash = 0x0123456789abcdefULL;
  r.speed = "2.5";
  r.name = "ann";
  r.build_seed = 1766030000U;
  r.flight_seed = 1766030001U;
  r.when = 1766030000;
  r.end = replay_end::win;
  r.place = 3;
  r.distance = 1002.5F;
  r.score = 2506.25F;
  r.runs = {0, 5, 200, 1, 3};  // held first; a run of 200 takes two bytes
  r.ticks = 209;
  r.lifts = {206, 209};
  r.tries = {table_try::made, table_try::entered};
  return r;
}

void expect_same(const replay_record& a, const replay_record& b) {
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.level_hash, b.level_hash);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.build_seed, b.build_seed);
  EXPECT_EQ(a.flight_seed, b.flight_seed);
  EXPECT_EQ(a.when, b.when);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.place, b.place);
  EXPECT_EQ(a.distance, b.distance);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.runs, b.runs);
  EXPECT_EQ(a.lifts, b.lifts);
  EXPECT_EQ(a.tries, b.tries);
}

TEST(ReplayFile, ReadsBackAsWritten) {
  replay_record tunnel = sample();
  tunnel.level.clear();
  tunnel.level_hash = std::nullopt;
  tunnel.end = replay_end::crash;
  tunnel.place = 0;
  for (const replay_record& r : {sample(), tunnel}) {
    const std::string bytes = encode_replay(r);
    EXPECT_EQ(bytes.substr(0, 10), std::string("VLT3DRPL\1\0", 10));
    const replay_read read = decode_replay(bytes);
    ASSERT_TRUE(read.record) << read.refusal;
    expect_same(*read.record, r);
  }
}

TEST(ReplayFile, ALongGameIsAFewKilobytes) {
  // An hour at 40 ticks a second, space pressed for 5 ticks every 40: 14,400 runs.
  replay_record r = sample();
  r.runs.clear();
  r.lifts.clear();
  r.ticks = 0;
  while (r.ticks < 144000) {
    r.runs.push_back(35);
    r.runs.push_back(5);
    r.ticks += 40;
  }
  EXPECT_LT(encode_replay(r).size(), 16U * 1024U);
}

TEST(ReplayFile, TheCursorGivesEachTicksInputAndThePressesBeforeIt) {
  const replay_record r = sample();
  replay_cursor cursor(r);
  std::vector<replay_tick> ticks;
  while (!cursor.done()) ticks.push_back(cursor.next());
  ASSERT_EQ(ticks.size(), 209U);
  // Held 1-5 (pressed before 1), up 6-205, held 206 (pressed), up 207-209, 209 a lift unheld.
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const std::size_t tick = i + 1;
    const bool held = tick <= 5 || tick == 206;
    const bool lifted = tick == 1 || tick == 206 || tick == 209;
    EXPECT_EQ(ticks[i].held, held) << tick;
    EXPECT_EQ(ticks[i].lifted, lifted) << tick;
  }
}

// Bytes of `sample()` with `change` made to them.
template <typename Change>
std::string changed(Change change) {
  std::string bytes = encode_replay(sample());
  change(bytes);
  return bytes;
}

TEST(ReplayFile, DamagedFilesAreRefusedWithTheirReason) {
  const std::string good = encode_replay(sample());
  // Where the fields begin in `sample()`'s bytes.
  const std::size_t level_at = 10;
  const std::size_t hash_flag_at = level_at + 2 + 12;
  const std::size_t end_at = hash_flag_at + 9 + 2 + 3 + 2 + 3 + 8 + 8;
  const std::size_t ticks_at = end_at + 2 + 8;
  const std::size_t speed_at = hash_flag_at + 9 + 2;
  const std::size_t tries_at = good.size() - 2;
  const std::size_t lifts_at = tries_at - 4 - 4 * 2;
  struct refusal_case {
    std::string bytes;
    const char* reason;
  };
  const refusal_case cases[] = {
      {"", "no replay signature"},
      {changed([](std::string& b) { b[0] = 'X'; }), "no replay signature"},
      {changed([](std::string& b) { b[8] = 3; }), "version 3, this game reads versions 1 to 2"},
      {changed([](std::string& b) { b[8] = 0; }), "version 0"},
      {changed([&](std::string& b) { b[level_at + 1] = 0x20; }), "longer than 4096"},
      {changed([&](std::string& b) { b[hash_flag_at] = 2; }), "neither present nor absent"},
      {changed([&](std::string& b) { b[hash_flag_at] = 0; }), "does not go with its level name"},
      {changed([&](std::string& b) { b[end_at] = 3; }), "none of quit, crash and win"},
      {changed([&](std::string& b) { b[end_at + 1] = 11; }), "beyond 10"},
      {changed([&](std::string& b) { b[ticks_at] = 10; }), "add up to 209 ticks, not the 10"},
      {changed([&](std::string& b) { b[ticks_at + 2] = 0x10; }),
       "more than the hour of flight (144000 ticks)"},
      {changed([&](std::string& b) { b.replace(speed_at, 3, "0.0"); }), "speed '0.0' is none"},
      {changed([&](std::string& b) { b.replace(speed_at, 3, "-02"); }), "speed '-02' is none"},
      {changed([&](std::string& b) { b.replace(speed_at, 3, "nan"); }), "speed 'nan' is none"},
      {changed([&](std::string& b) { b.replace(speed_at, 3, "inf"); }), "speed 'inf' is none"},
      {changed([&](std::string& b) { b[lifts_at] = 0; }), "not rising ticks"},
      {changed([&](std::string& b) { b[lifts_at + 4] = static_cast<char>(205); }),
       "not rising ticks"},
      {changed([&](std::string& b) { b[lifts_at + 4] = static_cast<char>(210); }),
       "not rising ticks"},
      {changed([&](std::string& b) { b[tries_at + 1] = 4; }), "no known answer"},
      {changed([](std::string& b) { b += '\0'; }), "bytes after its end"},
      {std::string(replay_file_limit + 1, 'V'), "larger than a replay can be"},
  };
  for (const refusal_case& c : cases) {
    const replay_read read = decode_replay(c.bytes);
    EXPECT_FALSE(read.record) << c.reason;
    EXPECT_NE(read.refusal.find(c.reason), std::string::npos) << read.refusal;
  }
  // Cut off anywhere, the file is refused.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const replay_read read = decode_replay(std::string_view(good).substr(0, size));
    EXPECT_FALSE(read.record) << size;
    EXPECT_FALSE(read.refusal.empty()) << size;
  }
}

TEST(ReplayRecorder, KeepsTheStartEachTicksInputAndTheEnd) {
  replay_recorder recorder;
  const auto take = [&](const char* line) {
    const std::optional<game_event> event = decode_event(line);
    ASSERT_TRUE(event) << line;
    recorder.take(*event);
  };
  take("tick n=1 held=0 distance=2 height=0 speed=2 score=4");  // before any start: not a flight
  take("start level=a%20b.lvl hash=00000000000000ff speed=2 name=ann seed=5 flight-seed=6");
  take("resume");
  take("tick n=1 held=0 distance=2 height=0 speed=2 score=4");
  take("space-down");
  take("tick n=2 held=1 distance=4 height=0.5 speed=2 score=8");
  take("space-up");
  take("tick n=3 held=0 distance=6 height=1 speed=2 score=12");
  take("pause");
  take("space-down");  // pressed and let go while paused: a lift
  take("space-up");
  take("resume");
  take("tick n=4 held=0 distance=8 height=1.5 speed=2 score=16");
  take("win");
  take("table answer=waiting score=16");
  take("table answer=entered rank=2 score=16");
  take("resume");  // a won game flies on; its outcome stays the last end's
  take("tick n=5 held=0 distance=10 height=1.3 speed=2 score=20");
  ASSERT_TRUE(recorder.started());
  const replay_record& r = recorder.record();
  EXPECT_EQ(r.level, "a b.lvl");
  EXPECT_EQ(r.level_hash, 0xffU);
  EXPECT_EQ(r.speed, "2");
  EXPECT_EQ(r.build_seed, 5U);
  EXPECT_EQ(r.flight_seed, 6U);
  EXPECT_EQ(r.ticks, 5U);
  EXPECT_EQ(r.runs, (std::vector<std::uint32_t>{1, 1, 3}));
  EXPECT_EQ(r.lifts, std::vector<std::uint32_t>{4});
  EXPECT_EQ(r.tries, std::vector<table_try>{table_try::entered}) << "a wait is no answer";
  EXPECT_EQ(r.answer_ticks, std::vector<std::uint32_t>{4}) << "it came after tick 4";
  EXPECT_EQ(r.end, replay_end::win);
  EXPECT_EQ(r.place, 2);
  EXPECT_EQ(r.distance, 8.0F);
  EXPECT_EQ(r.score, 16.0F);
}

// --- a game recorded, then flown again ---------------------------------------------------

// Standard output into the file `path` while in scope.
class stdout_to_file {
 public:
  explicit stdout_to_file(const char* path) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDOUT_FILENO);
    close(file);
  }
  ~stdout_to_file() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  stdout_to_file(const stdout_to_file&) = delete;
  stdout_to_file& operator=(const stdout_to_file&) = delete;

 private:
  int saved_;
};

// Starts the game in this process with a recorder listening, as `play` reads the events.
replay_recorder recorder;
void start_recorded(const std::vector<const char*>& args) {
  recorder = replay_recorder();
  listen_to_events([](const std::vector<game_event>& events) {
    for (const game_event& event : events) {
      // Through the lines, as the launcher's channel carries them.
      const std::string line = encode_event(event);
      recorder.take(*decode_event(std::string_view(line).substr(0, line.size() - 1)));
    }
  });
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  start_game(static_cast<int>(args.size()), argv.data(), platform_calls{});
}

// Runs the game without a window with `variable` (and `also`) in its environment (none when
// empty) and the descriptor `input` open; its standard output goes to `trace`. Its exit status.
int run_replay_game(const std::string& variable, int input, const std::vector<std::string>& args,
                    const char* trace, const std::string& also = "") {
  const int output = open(trace, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output, STDOUT_FILENO);
    std::vector<std::string> words = {VELTRASK_REPLAY_GAME};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    char* environment[] = {const_cast<char*>(variable.c_str()), const_cast<char*>(also.c_str()),
                           nullptr};
    if (also.empty()) environment[1] = nullptr;
    if (variable.empty()) environment[0] = nullptr;
    if (input >= 0) fcntl(input, F_SETFD, 0);
    execve(argv[0], argv.data(), environment);
    _exit(127);
  }
  close(output);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Flies the replay with the game without a window; its standard output goes to `trace`.
int fly_again(const std::string& replay, const std::vector<std::string>& args, const char* trace) {
  testing::write_file("flight.replay", replay);
  const int input = open("flight.replay", O_RDONLY | O_CLOEXEC);
  const int status = run_replay_game(
      std::string(replay_input_variable) + "=" + std::to_string(input), input, args, trace);
  close(input);
  return status;
}

TEST(ReplayFlight, OnlyADescriptorOfAFileIsTakenAsAReplay) {
  testing::temp_dir dir;
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const std::string name = replay_input_variable;
  // One descriptor named for the replay and the events as well: closed once the replay is read,
  // its number would carry the events into whatever the game opens next.
  testing::write_file("flight.replay", encode_replay(sample()));
  const int file = open("flight.replay", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const std::string shared = std::to_string(file);
  struct descriptor_case {
    std::string variable;
    int input;
    std::string message;
    std::string also;
  };
  const descriptor_case cases[] = {
      {name + "=" + shared, file, "both name descriptor " + shared,
       std::string(event_channel_variable) + "=" + shared},
      {"", -1, "there is none", ""},
      {name + "=abc", -1, "names no open descriptor", ""},
      {name + "=2", -1, "names no open descriptor",
       ""},  // standard error is no launcher's descriptor
      {name + "=99", -1, "names no open descriptor", ""},
      {name + "=" + std::to_string(pipe_ends[0]), pipe_ends[0], "is not a file", ""},
  };
  for (const descriptor_case& c : cases) {
    EXPECT_EQ(run_replay_game(c.variable, c.input, {"2", "ann"}, "refused.txt", c.also), 1)
        << c.variable;
    const std::string said = testing::read_file("refused.txt");
    EXPECT_EQ(said.rfind("[E] ", 0), 0U) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.variable << ": " << said;
  }
  // The events' pipe, shared with its launcher, is given its blocking flags back as the game ends.
  const std::string events =
      std::string(event_channel_variable) + "=" + std::to_string(pipe_ends[1]);
  EXPECT_EQ(run_replay_game(events, pipe_ends[1], {"2", "ann"}, "refused.txt"), 1);
  EXPECT_EQ(fcntl(pipe_ends[1], F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(file);
}

TEST(ReplayFlight, TheTunnelFlownAgainTracesTheSameLines) {
  testing::temp_dir dir;
  {
    stdout_to_file out("recorded.txt");
    // Seeds of its own, so that the flight is the same each run; two, as the game has two.
    use_random_seeds({20261218U, 4242U});
    start_recorded({"veltrask3d", "3", "ann"});
    act(keyboard('u', 0, 0));
    bool held = false;
    for (int tick = 0; tick < 400 && gover == 0; ++tick) {
      if (tick == 60) {
        act(keyboard('p', 0, 0));
        act(keyboard(' ', 0, 0));  // pressed and let go while paused: the climb starts again
        act(keyboardup(' ', 0, 0));
        act(keyboard('u', 0, 0));
        held = false;
        continue;
      }
      const bool low = camera.y < testing::clear_height(camera.z) - 1;
      if (low && !held) {
        act(keyboard(' ', 0, 0));
      } else if (!low && held) {
        act(keyboardup(' ', 0, 0));
      } else {
        act(engine(held_input()));
      }
      held = spacehold != 0;
    }
    for (int tick = 0; tick < 100 && gover == 0; ++tick) act(engine(held_input()));  // to a crash
  }
  ASSERT_TRUE(recorder.started());
  const replay_record& r = recorder.record();
  ASSERT_EQ(r.end, replay_end::crash);
  ASSERT_GT(r.ticks, 100U);
  EXPECT_EQ(r.build_seed, 20261218U);
  EXPECT_EQ(r.flight_seed, 4242U);
  ASSERT_FALSE(r.lifts.empty()) << "the press while paused is kept";
  EXPECT_EQ(fly_again(encode_replay(r), {"3", "ann"}, "flown.txt"), 39);
  const std::string recorded = testing::read_file("recorded.txt");
  EXPECT_NE(recorded.find("Generating obstacle"), std::string::npos) << "bars were made";
  EXPECT_EQ(testing::read_file("flown.txt"), recorded);

  // Ticks recorded past the crash are damage: refused there, not flown on.
  replay_record longer = r;
  longer.runs.back() += 100;
  longer.ticks += 100;
  EXPECT_EQ(fly_again(encode_replay(longer), {"3", "ann"}, "longer.txt"), 1);
  EXPECT_NE(testing::read_file("longer.txt")
                .find("[E] The replay is refused: it holds 100 ticks "
                      "past the end of its flight"),
            std::string::npos)
      << testing::read_file("longer.txt");
}

TEST(ReplayFlight, AWonLevelResumedAndWonAgainTracesTheSameLinesAndLeavesTheTable) {
  testing::temp_dir dir;
  using testing::make_box;
  testing::write_file(
      "short.lvl", level_bytes(make_box(-20, 20, -100, 100, 0, 40),
                               {testing::record_of(QUAD_COLOR, make_box(-20, 20, 20, 30, 5, 6))}));
  {
    stdout_to_file out("recorded.txt");
    start_recorded({"veltrask3d", "2", "bob", "short.lvl"});
    act(keyboard('u', 0, 0));
    while (_pause_ == 0) act(engine(held_input()));
    act(keyboard('u', 0, 0));  // won: flies on, and wins again
  }
  const replay_record& r = recorder.record();
  ASSERT_EQ(r.end, replay_end::win);
  ASSERT_EQ(r.place, 1);
  const std::string table = testing::read_file("short.hgh");
  EXPECT_EQ(fly_again(encode_replay(r), {"2", "bob", "short.lvl"}, "flown.txt"), 39);
  EXPECT_EQ(testing::read_file("flown.txt"), testing::read_file("recorded.txt"));
  EXPECT_EQ(testing::read_file("short.hgh"), table) << "a replay enters nothing";

  // Other bytes under the level's name, another speed: refused before a tick, status 1.
  EXPECT_EQ(fly_again(encode_replay(r), {"3", "bob", "short.lvl"}, "other.txt"), 1);
  EXPECT_NE(testing::read_file("other.txt").find("[E] The replay was flown at speed 2, not 3."),
            std::string::npos);
  testing::write_file("short.lvl", level_bytes(make_box(-20, 20, -100, 100, 0, 41), {}));
  EXPECT_EQ(fly_again(encode_replay(r), {"2", "bob", "short.lvl"}, "other.txt"), 1);
  EXPECT_NE(testing::read_file("other.txt").find("other bytes than those of short.lvl"),
            std::string::npos);
  std::string damaged = encode_replay(r);
  damaged.pop_back();
  EXPECT_EQ(fly_again(damaged, {"2", "bob", "short.lvl"}, "other.txt"), 1);
  EXPECT_NE(testing::read_file("other.txt").find("[E] The replay is refused: cut off"),
            std::string::npos);
  EXPECT_EQ(testing::read_file("short.hgh"), table);
}

// Another program's hold on a table, on a descriptor of its own (two open files' flock locks
// conflict within one process too), until `release`.
class table_holder {
 public:
  explicit table_holder(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_SH), 0);
  }
  ~table_holder() { release(); }
  table_holder(const table_holder&) = delete;
  table_holder& operator=(const table_holder&) = delete;
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The table held at the crash and let go after it: the game prints the end of the write after
// the crash's lines, and so does the replay.
TEST(ReplayFlight, ATableAnswerAfterTheCrashIsTracedWhereItCame) {
  testing::temp_dir dir;
  testing::write_file("random generated.hgh", std::string(240, '\0'));
  {
    stdout_to_file out("recorded.txt");
    use_random_seeds({20261218U, 4242U});
    start_recorded({"veltrask3d", "2", "ann"});
    table_holder holder("random generated.hgh");
    act(keyboard('u', 0, 0));
    for (int tick = 0; tick < 1000 && gover == 0; ++tick) act(engine(held_input()));
    ASSERT_TRUE(table_write_waiting());
    retry_table_write();
    holder.release();
    retry_table_write();
    ASSERT_FALSE(table_write_waiting());
  }
  const replay_record& r = recorder.record();
  ASSERT_EQ(r.end, replay_end::crash);
  ASSERT_EQ(r.answer_ticks, std::vector<std::uint32_t>{r.ticks});
  const std::string recorded = testing::read_file("recorded.txt");
  ASSERT_LT(recorded.find("[D] Crashed"), recorded.find("writehighscore finished")) << recorded;
  const std::string table = testing::read_file("random generated.hgh");
  EXPECT_EQ(fly_again(encode_replay(r), {"2", "ann"}, "flown.txt"), 39);
  EXPECT_EQ(testing::read_file("flown.txt"), recorded);
  EXPECT_EQ(testing::read_file("random generated.hgh"), table) << "a replay enters nothing";
}

// A won game set running again while its score waits: the answer comes between later ticks,
// and the replay prints it between the same two ticks.
TEST(ReplayFlight, ATableAnswerBetweenLaterTicksIsTracedWhereItCame) {
  testing::temp_dir dir;
  using testing::make_box;
  testing::write_file(
      "short.lvl", level_bytes(make_box(-20, 20, -100, 100, 0, 40),
                               {testing::record_of(QUAD_COLOR, make_box(-20, 20, 20, 30, 5, 6))}));
  testing::write_file("short.hgh", std::string(240, '\0'));
  {
    stdout_to_file out("recorded.txt");
    start_recorded({"veltrask3d", "2", "bob", "short.lvl"});
    table_holder holder("short.hgh");
    act(keyboard('u', 0, 0));
    while (_pause_ == 0) act(engine(held_input()));
    ASSERT_TRUE(table_write_waiting());
    act(keyboard('u', 0, 0));  // flies on while the score waits
    retry_table_write();
    act(keyboard('u', 0, 0));
    holder.release();
    retry_table_write();
    ASSERT_FALSE(table_write_waiting());
    act(keyboard('u', 0, 0));
  }
  const replay_record& r = recorder.record();
  ASSERT_EQ(r.end, replay_end::win);
  ASSERT_EQ(r.answer_ticks.size(), 2U);
  EXPECT_EQ(r.answer_ticks[0], r.ticks - 1) << "the first answer came before the last tick";
  const std::string table = testing::read_file("short.hgh");
  EXPECT_EQ(fly_again(encode_replay(r), {"2", "bob", "short.lvl"}, "flown.txt"), 39);
  EXPECT_EQ(testing::read_file("flown.txt"), testing::read_file("recorded.txt"));
  EXPECT_EQ(testing::read_file("short.hgh"), table);

  // Read back as written; answer ticks beyond the flight or falling are damage.
  const std::string bytes = encode_replay(r);
  EXPECT_EQ(bytes.substr(8, 2), std::string("\2\0", 2));
  EXPECT_EQ(decode_replay(bytes).record->answer_ticks, r.answer_ticks);
  for (const std::vector<std::uint32_t>& damaged :
       {std::vector<std::uint32_t>{r.ticks + 1, 0}, {r.ticks, 1}}) {
    replay_record bad = r;
    bad.answer_ticks = damaged;
    EXPECT_NE(decode_replay(encode_replay(bad)).refusal.find("answer ticks"), std::string::npos);
  }
  std::string cut = bytes;
  cut.resize(cut.size() - 4);
  EXPECT_NE(decode_replay(cut).refusal.find("cut off"), std::string::npos);
}

}  // namespace
}  // namespace veltrask
