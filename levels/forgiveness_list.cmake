# Writes OUTPUT, one line per shipped level in NAMES (names with commas between, in order): the level's name, a
# tab, the share of flights that win with 25 ms slips in percent, a tab, how far each press or
# release alone may slip, in ms, a tab, and the share of flights a player flying by sight wins
# reacting 200 ms late, in percent, from the forgiveness note of `check`'s words in
# FOLDER/NAME.check. The page's list of levels reads it.
string(REPLACE "," ";" NAMES "${NAMES}")
set(text "")
foreach(name IN LISTS NAMES)
  file(READ "${FOLDER}/${name}.check" words)
  if(NOT words MATCHES "forgiveness at speed 2: ([^\n]*)")
    message(FATAL_ERROR "${name}.check says nothing of forgiveness at speed 2")
  endif()
  set(line "${CMAKE_MATCH_1}")
  set(slack 0)
  if(line MATCHES "up to ([0-9]+) ms early or late")
    set(slack "${CMAKE_MATCH_1}")
  endif()
  if(NOT line MATCHES "([0-9.]+)% of flights win")
    message(FATAL_ERROR "${name}.check gives no share of wins: ${line}")
  endif()
  set(share "${CMAKE_MATCH_1}")
  if(NOT line MATCHES "([0-9.]+)% at 200 ms")
    message(FATAL_ERROR "${name}.check gives no share of wins by sight at 200 ms: ${line}")
  endif()
  string(APPEND text "${name}\t${share}\t${slack}\t${CMAKE_MATCH_1}\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
