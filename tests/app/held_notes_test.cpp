/*
 * Tests HeldNotes, which takes raw MIDI status, key and velocity bytes through Record and hands
 * back, through ReleaseAll, the notes that were started and not yet ended. TakeAll drains it with
 * a callback that accepts every note. The tests compare channel and key pairs in the order
 * ReleaseAll offers them, and check that a note the callback refuses is still there on the next
 * call.
 */
#include "app/held_notes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace frame {
namespace {

using Note = std::pair<int, int>;  // channel, key
using Message = std::vector<uint8_t>;

// Collects the held notes in the order ReleaseAll offers them; with a callback that never refuses,
// ReleaseAll is expected to report true.
std::vector<Note> TakeAll(HeldNotes& held) {
  std::vector<Note> taken;
  EXPECT_TRUE(held.ReleaseAll([&](uint8_t channel, uint8_t key) {
    taken.emplace_back(channel, key);
    return true;
  }));
  return taken;
}

TEST(HeldNotesTest, OnlyNotesStartedAndNotEndedAreHeld) {
  const struct {
    const char* name;
    std::vector<Message> messages;
    std::vector<Note> held;
  } cases[] = {
      {"nothing", {}, {}},
      {"one note on", {{0x90, 60, 100}}, {{0, 60}}},
      {"ended by a note-off", {{0x90, 60, 100}, {0x80, 60, 0}}, {}},
      {"ended by a note-on of velocity 0", {{0x90, 60, 100}, {0x90, 60, 0}}, {}},
      {"a note-off on another channel ends nothing", {{0x90, 60, 100}, {0x81, 60, 0}}, {{0, 60}}},
      {"channels and keys in order", {{0x9F, 127, 1}, {0x90, 0, 1}, {0x93, 64, 90}}, {{0, 0}, {3, 64}, {15, 127}}},
      {"a note played twice is held once", {{0x90, 60, 100}, {0x90, 60, 80}}, {{0, 60}}},
      {"other messages change nothing", {{0xB0, 64, 127}, {0xE0, 0, 64}, {0xA0, 60, 5}, {0xC0, 3, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldNotes held;
    // m[0] is the status byte: its high nibble picks note-on (0x9_) or note-off (0x8_) and its low
    // nibble the channel, so {0x9F, 127, 1} holds key 127 on channel 15.
    for (const Message& m : c.messages) held.Record(m[0], m[1], m[2]);
    EXPECT_EQ(TakeAll(held), c.held);
    EXPECT_EQ(TakeAll(held), std::vector<Note>{});  // taken notes are forgotten
  }
}

TEST(HeldNotesTest, ARefusedNoteStaysForTheNextRound) {
  HeldNotes held;
  for (uint8_t key : {10, 20, 30, 100}) held.Record(0x92, key, 90);
  held.Record(0x9A, 5, 90);
  // Room for two notes: the rest waits.
  std::vector<Note> first;
  // The callback refuses the third note it is offered, so ReleaseAll reports false and keeps that
  // note and every note after it.
  EXPECT_FALSE(held.ReleaseAll([&](uint8_t channel, uint8_t key) {
    if (first.size() == 2) return false;
    first.emplace_back(channel, key);
    return true;
  }));
  EXPECT_EQ(first, (std::vector<Note>{{2, 10}, {2, 20}}));
  EXPECT_EQ(TakeAll(held), (std::vector<Note>{{2, 30}, {2, 100}, {10, 5}}));
}

}  // namespace
}  // namespace frame
