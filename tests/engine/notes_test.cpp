// Notes and voice allocation: the poly queue, stealing, mono and legato, glide, unison, phase
// resets, the sustain pedal, all-notes-off and the voice-activity bits.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/start_phase_tables.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/alloc_counter.h"

using namespace vey::tv;
using vey::tv::test::makeEngine;

namespace {

// Applied in list order through setParameter, the same entry a host change would take, so the
// engine's own handling of each value runs too.
void setParams(Engine& e, std::initializer_list<std::pair<int, int>> values) {
  for (auto [id, v] : values) e.setParameter(id, v);
}

// Renders frames of output into scratch buffers, which moves the sample clock on.
void run(Engine& e, int frames) {
  // The scratch buffers hold 8192 frames and are shared by the tests, so frames must not exceed
  // that. What is rendered into them is ignored.
  static std::vector<float> l(8192), r(8192);
  e.render(l.data(), r.data(), frames);
}

// The position in the result is the voice index, so a test can tell which voice took a note as
// well as which notes sound. An inactive voice reads as -1, whatever note it last played.
std::vector<int> activeNotes(const Engine& e) {
  std::vector<int> notes;
  for (const Voice& v : e.voices) notes.push_back(isActive(v) ? v.note : -1);
  return notes;
}

// Each voice owns two bits of the activity word: voice 0 has bits 0 and 1, voice 1 has bits 2 and
// 3. The tests below meet 0 for silent, 1 for released but still sounding and 2 for gated.
int voiceState(const Engine& e, int i) { return int((e.voiceActivityBits() >> (2 * i)) & 3); }

}  // namespace

// Eight notes wait for four voices. The queue is worked from the newest, so 67, 66, 65 and 64 take
// voices 0 to 3. Notes 63 to 60 then find only voices started at the same clock, which may not be
// stolen, and are dropped.
TEST(Notes, ChordBeforeARenderStartsNewestFirstAndDropsWhatCannotBeStolen) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 4}});
  for (int k = 60; k < 68; ++k) e->noteOn(k, 100);
  EXPECT_EQ(e->noteAllocator().pendingCount(), 8);
  EXPECT_EQ(voiceState(*e, 0), 0);  // nothing starts before the render
  run(*e, 16);
  const std::vector<int> notes = activeNotes(*e);
  // The fifth entry must be -1: it shows that polyphony 4 was kept and no extra voice was opened
  // for the dropped notes.
  EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 5), (std::vector<int>{67, 66, 65, 64, -1}));
  // A dropped note still counts as a held key, since the key state follows the keyboard and not
  // the voices.
  for (int k = 60; k < 68; ++k) EXPECT_EQ(e->keyHeld[k], 1) << k;
}

// The queue holds 32 notes. Keys 40 to 71 fill it, and key 72 forces those 32 to start at once
// before it is queued alone, so all 32 voices sound without a render.
TEST(Notes, FullQueueStartsBeforeTheNewNoteIsQueued) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 32}});
  for (int k = 0; k < 33; ++k) e->noteOn(40 + k, 100);
  EXPECT_EQ(e->noteAllocator().pendingCount(), 1);
  // The low byte of a queue entry is the note number; the mask drops whatever else is packed above
  // it.
  EXPECT_EQ(e->noteAllocator().pending(0) & 0xFF, 72);
  int sounding = 0;
  for (const Voice& v : e->voices) sounding += isActive(v);
  EXPECT_EQ(sounding, 32);
}

// Both cases start 60 on voice 0 and 61 on voice 1, then play 62 with no voice free. The index
// where 62 turns up tells which voice was stolen.
TEST(Notes, StealingOrder) {
  struct Case {
    const char* what;
    int released;  // key released before the new note, -1 none
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"a released voice goes before an older gated one", 61, {60, 62}},
      {"else the oldest gated voice", -1, {62, 61}},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    setParams(*e, {{param::kPolyphony, 2}});
    for (int k : {60, 61}) {
      e->noteOn(k, 100);
      // Rendering between the notes makes voice 0 older than voice 1 and moves the clock past both
      // starts, so that either may be stolen.
      run(*e, 32);
    }
    // A note-on with velocity 0 acts as a note-off.
    if (c.released >= 0) e->noteOn(c.released, 0);
    e->noteOn(62, 100);
    // Starts the queued note without rendering, so the voices are seen before any envelope moves
    // on.
    e->flushPendingNotes();
    const std::vector<int> notes = activeNotes(*e);
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 2), c.expected) << c.what;
  }
}

// Both notes are queued at the same clock. The newer 62 starts first and takes the single voice;
// 60 may not steal it, because that voice began in the same slot.
TEST(Notes, VoicesOfTheCurrentSlotAreNeverStolen) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 1}});
  e->noteOn(60, 100);
  e->noteOn(62, 100);
  run(*e, 16);
  EXPECT_EQ(activeNotes(*e)[0], 62);
  EXPECT_EQ(activeNotes(*e)[1], -1);
}

// Voice 0 is the oldest but still gated, so the choice lies between the released voices 1 and 2.
// Age counts from the start of the note: 62 is released first here, yet voice 1 must go because 61
// began earlier.
TEST(Notes, StealingPrefersTheOldestReleasedVoice) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 3}});
  for (int k : {60, 61, 62}) {
    e->noteOn(k, 100);
    run(*e, 32);
  }
  e->noteOn(62, 0);  // youngest released
  e->noteOn(61, 0);  // older released
  run(*e, 32);
  e->noteOn(70, 100);
  e->flushPendingNotes();
  EXPECT_EQ(activeNotes(*e)[1], 70);
}

// Calls startNote directly, past the queue, and sets the offset inside the render call by hand.
// Stamps are clock plus offset, so a start at offset 40 may steal a voice stamped 0, while a
// second start at 40 may not.
TEST(Notes, StartsWithinOneRenderCallAreStampedAtTheirFrame) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 1}});
  test::EngineProbe::setClockOffset(*e, 0);
  e->startNote(60, 100, true);
  test::EngineProbe::setClockOffset(*e, 40);  // a later sub-block of the same call, as the arpeggiator starts notes
  e->startNote(62, 100, true);
  EXPECT_EQ(e->voices[0].note, 62);
  EXPECT_EQ(e->voices[0].startStamp, 40u);
  e->startNote(64, 100, true);  // same frame: the slot rule holds
  EXPECT_EQ(e->voices[0].note, 62);
}

// Striking a sounding key again opens voice 1 and releases voice 0, which fades out beside it
// instead of being restarted.
TEST(Notes, ReStruckKeyReleasesItsOldVoice) {
  auto e = makeEngine();
  e->noteOn(60, 100);
  run(*e, 32);
  e->noteOn(60, 90);
  run(*e, 32);
  EXPECT_EQ(voiceState(*e, 0), 1);
  EXPECT_EQ(voiceState(*e, 1), 2);
  EXPECT_EQ(e->voices[1].velocity, 90);
}

// Runs the same steps in mono (mode 1) and legato (mode 2). Both keep to voice 0; mono restarts
// envelope, velocity and phases on a new key, while legato changes just the pitch.
TEST(Notes, MonoAndLegato) {
  for (int mode : {1, 2}) {
    const bool mono = mode == 1;
    auto e = makeEngine();
    setParams(*e, {{param::kPlayMode, mode}, {param::kOscPhase, 64}});
    e->noteOn(60, 100);
    EXPECT_EQ(voiceState(*e, 0), 2) << mode;  // mono and legato start at once
    // Put out of Attack by hand, so that a return to Attack can only come from a retrigger. The
    // phase of 0.3 below is a marker in the same way.
    e->voices[0].ampEnv.state = EnvelopeState::DecaySustain;
    e->voices[0].osc1Phase = 0.3;
    e->noteOn(64, 80);
    EXPECT_EQ(activeNotes(*e)[0], 64);
    EXPECT_EQ(activeNotes(*e)[1], -1);
    EXPECT_EQ(e->voices[0].ampEnv.state, mono ? EnvelopeState::Attack : EnvelopeState::DecaySustain) << mode;
    EXPECT_EQ(e->voices[0].velocity, mono ? 80 : 100) << mode;
    EXPECT_EQ(e->voices[0].osc1Phase == 0.3, !mono) << mode;  // only mono resets the phases

    // Set again because the mono retrigger above left the envelope in Attack, which would hide the
    // next one.
    e->voices[0].ampEnv.state = EnvelopeState::DecaySustain;
    e->noteOn(64, 0);  // back to the key still held
    EXPECT_EQ(e->voices[0].note, 60);
    EXPECT_EQ(voiceState(*e, 0), 2);
    EXPECT_EQ(e->voices[0].ampEnv.state, mono ? EnvelopeState::Attack : EnvelopeState::DecaySustain) << mode;
    // Mono keeps 80, the velocity of the key just released, and not the 100 that key 60 was struck
    // with.
    EXPECT_EQ(e->voices[0].velocity, mono ? 80 : 100) << mode;  // the fall-back keeps the velocity

    e->noteOn(60, 0);
    EXPECT_EQ(voiceState(*e, 0), 1) << mode;
  }
}

TEST(Notes, Portamento) {
  struct Case {
    const char* what;
    int mode, autoMode;
    bool legatoPlayed;
    // Pitch the glide begins from. When it equals the note, 72, the expected rate is 0 and nothing
    // glides.
    double startPitch;
  };
  const Case cases[] = {
      {"fresh voice starts at its own note", 0, 0, false, 72},
      {"mono legato-played note glides from the sounding pitch", 1, 0, true, 60},
      {"auto: a note after all keys are up does not glide", 1, 1, false, 72},
      {"auto: a legato-played note glides", 1, 1, true, 60},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    setParams(*e, {{param::kPlayMode, c.mode}, {param::kPortaTime, 50}, {param::kPortaAuto, c.autoMode}});
    if (c.legatoPlayed) e->noteOn(60, 100);
    e->noteOn(72, 100);
    e->flushPendingNotes();
    // Finds the voice holding the new note by its gate, so the check does not rest on which voice
    // the allocator chose.
    int index = 0;
    for (int i = 0; i < kVoiceCount; ++i)
      if (isGated(e->voices[i])) index = i;
    const Voice& v = e->voices[index];
    EXPECT_EQ(v.note, 72) << c.what;
    EXPECT_EQ(v.glidePitch, c.startPitch) << c.what;
    // The rate is proportional to the distance and carries no sign: from 60 to 72 it is 0.0135 *
    // 12 = 0.162 at this portamento time.
    EXPECT_DOUBLE_EQ(v.glideRate, 0.0135 * std::fabs(c.startPitch - 72)) << c.what;
    // The countdown is set to 16 even where the rate is 0.
    EXPECT_EQ(v.glideCountdown, 16) << c.what;
  }
}

// With polyphony 1 the second note lands on the voice that played 60. That voice keeps its last
// pitch after the release, so 67 glides up from 60, unlike a fresh voice, which starts at its own
// note.
TEST(Notes, PolyGlideStartsFromTheVoicesLastPitch) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 1}, {param::kPortaTime, 50}});
  e->noteOn(60, 100);
  run(*e, 64);
  e->noteOn(60, 0);
  run(*e, 64);
  e->noteOn(67, 100);
  e->flushPendingNotes();
  EXPECT_EQ(e->voices[0].glidePitch, 60.0);
}

// Member j of n is detuned by -d + 2 * d * j / (n - 1), and the pan runs from 1 to -1 in the same
// steps. With four members cut to two by the polyphony, the first two keep their places in the
// group of four: -d and -d / 3.
TEST(Notes, UnisonSpread) {
  struct Case {
    const char* what;
    // A pitch of 24 leaves the odd members in place, and 36 raises them by 12 semitones.
    int mode, voices, polyphony, pitch;
    std::vector<double> detune;  // semitones per member
    std::vector<double> pan;
  };
  const double d = 49.98083f / 100.0;
  const std::vector<Case> cases = {
      {"three members spread over the detune", 1, 3, 16, 24, {-d, 0, d}, {1, 0, -1}},
      {"odd members take the unison pitch", 1, 3, 16, 36, {-d, 12, d}, {1, 0, -1}},
      {"polyphony limits the group", 1, 4, 2, 24, {-d, -d / 3}, {1, 1.0 / 3}},
      {"poly places members by voice index", 0, 3, 16, 24, {-d, 0, d}, {1, 0, -1}},
  };
  for (const Case& c : cases) {
    auto e = makeEngine();
    setParams(*e, {{param::kPlayMode, c.mode}, {param::kUnisonOn, 1}, {param::kUnisonVoices, c.voices},
                   {param::kPolyphony, c.polyphony}, {param::kUnisonDetune, 127}, {param::kUnisonPan, 0},
                   {param::kUnisonPitch, c.pitch}});
    e->noteOn(60, 100);
    e->flushPendingNotes();
    for (std::size_t j = 0; j < c.detune.size(); ++j) {
      EXPECT_TRUE(isGated(e->voices[j])) << c.what << " member " << j;
      EXPECT_NEAR(e->voices[j].detune, c.detune[j], 1e-7) << c.what << " member " << j;
      EXPECT_NEAR(e->voices[j].pan, c.pan[j], 1e-12) << c.what << " member " << j;
      EXPECT_EQ(e->voices[j].unisonIndex, int(j)) << c.what;
    }
    // The voice after the last member must stay silent, which catches a group that grows too
    // large.
    EXPECT_FALSE(isActive(e->voices[c.detune.size()])) << c.what;
  }
}

// Phase setting 1 starts both oscillators and the stack accumulators at exactly 0; setting 127
// takes the start phases from the tables, with entry 0 for the first unison member.
TEST(Notes, PhaseReset) {
  auto e = makeEngine();
  setParams(*e, {{param::kOscPhase, 1}, {param::kSubOctave, 0}});
  e->noteOn(60, 100);
  e->flushPendingNotes();
  const Voice& v = e->voices[0];
  EXPECT_EQ(v.osc1Phase, 0.0);
  EXPECT_EQ(v.osc2Phase, 0.0);
  for (std::uint64_t acc : v.stackPhases) EXPECT_EQ(acc, 0u);

  auto u = makeEngine();
  setParams(*u, {{param::kOscPhase, 127}, {param::kUnisonOn, 1}, {param::kUnisonPhase, 127}, {param::kPlayMode, 1}});
  u->noteOn(60, 100);
  EXPECT_EQ(u->voices[0].osc1Phase, double(Osc1StartPhaseTable[0]));
  // The table value plus 0.5 passes 1 here, so 1.0 is taken off to bring the phase back into one
  // cycle. The small tolerance covers the order of rounding.
  EXPECT_NEAR(u->voices[0].osc2Phase, double(Osc2StartPhaseTable[0]) + 0.5 - 1.0, 1e-15);
  EXPECT_EQ(u->voices[0].subOctaveShift, 1);
  // With the sub an octave down, its phase runs at half speed and so starts at half the phase of
  // osc1.
  EXPECT_EQ(u->voices[0].subPhase, u->voices[0].osc1Phase * 0.5);
}

TEST(Notes, FreeRunningRestrikeKeepsTheSubOctaveLayout) {
  auto e = makeEngine();
  setParams(*e, {{param::kOscPhase, 0}, {param::kSubOctave, 1}, {param::kPlayMode, 0}});
  e->noteOn(60, 100);
  e->flushPendingNotes();
  // A copy, not a reference: it keeps the accumulators as they were before the render and the
  // takeover.
  const Voice before = e->voices[0];
  ASSERT_EQ(before.subOctaveShift, 1);
  e->voices[0].gate = false;  // released but sounding: the next start takes it over
  setParams(*e, {{param::kPolyphony, 1}});
  // Moves the clock on, since a voice started in the current slot could not be taken over.
  run(*e, 32);
  e->noteOn(62, 100);
  e->flushPendingNotes();
  EXPECT_EQ(e->voices[0].note, 62);
  EXPECT_EQ(e->voices[0].subOctaveShift, 1);
  EXPECT_EQ(e->voices[0].stackPhases, before.stackPhases);
}

// With the pedal down, the note-off marks the key as sustained and leaves the voice gated.
// allNotesOff(false) overrides the pedal but lets the release sound; allNotesOff(true) cuts the
// voice at once, tail included.
TEST(Notes, SustainPedalAndAllNotesOff) {
  auto e = makeEngine();
  e->controlChange(64, 100);
  e->noteOn(60, 100);
  e->noteOn(60, 0);
  run(*e, 16);
  EXPECT_EQ(voiceState(*e, 0), 2);
  EXPECT_EQ(e->keySustained[60], 1);
  e->allNotesOff(false);
  EXPECT_EQ(voiceState(*e, 0), 1);
  EXPECT_EQ(e->keySustained[60], 0);
  e->controlChange(64, 0);  // nothing owed any more
  e->allNotesOff(true);
  EXPECT_EQ(voiceState(*e, 0), 0);
  EXPECT_FALSE(e->voices[0].tail);
}

// The newest note starts first, so 64 takes voice 0 and 60 takes voice 1; the second strike of 64
// opens voice 2. Lifting the pedal releases 60 but must spare voice 2, whose key is down again.
TEST(Notes, PedalReleaseReleasesSustainedVoices) {
  auto e = makeEngine();
  e->controlChange(64, 127);
  for (int k : {60, 64}) e->noteOn(k, 100);
  run(*e, 16);
  e->noteOn(60, 0);
  e->noteOn(64, 0);
  e->noteOn(64, 100);  // struck again and held across the release
  run(*e, 16);
  e->controlChange(64, 0);
  EXPECT_EQ(e->voices[1].note, 60);
  EXPECT_EQ(voiceState(*e, 1), 1);
  EXPECT_EQ(e->voices[2].note, 64);
  EXPECT_EQ(voiceState(*e, 2), 2);
}

TEST(Notes, AllNotesOffDropsTheQueueAndTheHeldStack) {
  auto e = makeEngine();
  setParams(*e, {{param::kPlayMode, 1}});
  e->noteOn(60, 100);
  e->noteOn(62, 100);
  // Mono starts notes at once, so the mode goes back to poly to leave 64 waiting in the queue.
  setParams(*e, {{param::kPlayMode, 0}});
  e->noteOn(64, 100);
  e->allNotesOff(false);
  EXPECT_EQ(e->noteAllocator().pendingCount(), 0);
  EXPECT_EQ(e->noteAllocator().heldCount(), 0);
  EXPECT_EQ(e->keyHeld[62], 1);  // key state is the processor's to clear
  e->silenceAllNotes();
  EXPECT_EQ(e->keyHeld[62], 0);
  EXPECT_EQ(e->voiceActivityBits(), 0u);
}

// The stack holds 32 keys. Keys 40 to 71 fill it; 72 then replaces the top entry, 71, so 70 stays
// below it. Striking 40 again moves it from the bottom to the top, and 41 becomes the lowest.
TEST(Notes, HeldNoteStack) {
  auto e = makeEngine();
  setParams(*e, {{param::kPlayMode, 2}});
  for (int k = 0; k < 33; ++k) e->noteOn(40 + k, 100);
  EXPECT_EQ(e->noteAllocator().heldCount(), 32);
  EXPECT_EQ(e->noteAllocator().heldNote(31), 72);
  EXPECT_EQ(e->noteAllocator().heldNote(30), 70);
  e->noteOn(40, 100);
  EXPECT_EQ(e->noteAllocator().heldNote(31), 40);
  EXPECT_EQ(e->noteAllocator().heldNote(0), 41);
}

// Mode 0 goes through the queue and mode 1 starts at once, so both routes must limit 1000 to 127,
// in the voice and in the stored key velocity.
TEST(Notes, VelocityIsClampedOnEveryPath) {
  for (int mode : {0, 1}) {
    auto e = makeEngine();
    setParams(*e, {{param::kPlayMode, mode}});
    e->noteOn(60, 1000);
    e->flushPendingNotes();
    EXPECT_EQ(e->voices[0].velocity, 127) << mode;
    EXPECT_EQ(e->noteAllocator().velocity(60), 127);
  }
}

// The phase of 0.4 is a marker, and nothing is rendered, so just the key sync can change it. The
// first note finds no gated voice and resets it to 0; the second comes while 60 is gated and
// leaves it.
TEST(Notes, KeySyncRestartsOnlyWhenNothingIsGated) {
  auto e = makeEngine();
  setParams(*e, {{param::kLfo1KeySync, 1}, {param::kPlayMode, 0}});
  test::EngineProbe::lfo(*e, 0).phase = 0.4;
  e->noteOn(60, 100);
  e->flushPendingNotes();
  EXPECT_EQ(e->lfo(0).phase, 0.0);
  test::EngineProbe::lfo(*e, 0).phase = 0.4;
  e->noteOn(62, 100);
  e->flushPendingNotes();
  EXPECT_EQ(e->lfo(0).phase, 0.4);
}

TEST(Notes, NoteOperationsAllocateNothing) {
  auto e = makeEngine();
  vey::test::AllocationCounter counter;
  for (int mode : {0, 1, 2}) {
    e->setParameter(param::kPlayMode, mode);
    for (int unison : {0, 1}) {
      e->setParameter(param::kUnisonOn, unison);
      // Forty keys overrun both the 32-note queue and the 32-key held stack, so their overflow
      // handling runs too. Velocity starts at 1 because 0 would be a note-off.
      for (int k = 0; k < 40; ++k) e->noteOn(30 + k, 1 + k);
      run(*e, 64);
      e->controlChange(64, 127);
      // Releases every other key, so that lifting the pedal meets both sustained and still held
      // keys.
      for (int k = 0; k < 40; k += 2) e->noteOn(30 + k, 0);
      e->controlChange(64, 0);
      e->allNotesOff(false);
      e->silenceAllNotes();
    }
  }
  EXPECT_EQ(counter.count(), 0u);
}

// All steps fall in a single render call with one voice. Each start must carry the stamp of its
// own frame: if all were stamped at the start of the call, the slot rule would drop every step
// after the first.
TEST(Notes, ArpeggioStepsWithinOneCallAreNotDropped) {
  auto e = makeEngine();
  setParams(*e, {{param::kPolyphony, 1}, {param::kArpOn, 1}, {param::kArpBeat, 18}});  // 1/24 beat: ~919 frames
  for (int k : {60, 64, 67}) e->noteOn(k, 100);
  std::vector<float> l(4096), r(4096);
  e->blockPosition = 0;
  e->blockLength = 4096;
  e->render(l.data(), r.data(), 4096);
  // Steps fall at about 0, 919, 1838, 2756 and 3675; each takes over the single voice at its frame.
  EXPECT_GE(e->voices[0].startStamp, 3600u);
  EXPECT_LT(e->voices[0].startStamp, 4096u);
  EXPECT_TRUE(isGated(e->voices[0]));
}
