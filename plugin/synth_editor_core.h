// SynthEditorCore: the model the editor works on. Twenty virtual slots (the destructor, then the
// operations the edit controller implements with its parameters, the host's component handler and
// its messages to the processor) and the members that hold the controller's view of the instance:
// patch name and colour, change counter, current program, program bank, theme, zoom, MIDI learn and
// the program-change switch. The slot order is part of the editor's interface: never reorder it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/param_table.h"
#include "plugin/library.h"
#include "plugin/program_bank.h"
#include "plugin/program_bank_exchange.h"
#include "storage/midi_mappings.h"
#include "storage/patch_text.h"
#include "storage/program_location.h"

namespace vey {

// The program bank members (bankKnown, bankToSend, bankSent, sentBankId, sentGeneration, programBank) come
// with ProgramBankSync, which keeps the rules for loading and sending the bank.
class SynthEditorCore : public ProgramBankSync {
public:
  SynthEditorCore() = default;
  SynthEditorCore(const SynthEditorCore&) = delete;
  SynthEditorCore& operator=(const SynthEditorCore&) = delete;

  virtual ~SynthEditorCore();                                   // 0
  virtual std::int32_t getParam(std::int32_t id) = 0;           // 1  plain value; 0 outside 0..99
  virtual void beginEdit(std::int32_t id) = 0;                  // 2
  virtual void setParam(std::int32_t id, std::int32_t value) = 0;  // 3  plain value, clamped
  virtual void endEdit(std::int32_t id) = 0;                    // 4
  virtual void sendPatchLoad() {}                               // 5
  virtual void groupEdit(bool begin) { (void)begin; }           // 6
  virtual void sendPatchName(const std::string& name) { (void)name; }            // 7
  virtual void sendProgram(const ProgramLocation& location) { (void)location; }  // 8
  virtual void sendTheme(const std::string& themeText) { (void)themeText; }      // 9
  virtual void sendEditorZoom(std::int32_t zoom) { (void)zoom; }                 // 10
  virtual std::int32_t getMidiLearn(std::int32_t id) = 0;       // 11 controller number, 0 = none
  virtual void setMidiLearn(std::int32_t id, std::int32_t cc) = 0;  // 12
  virtual std::int32_t getLastCc() = 0;                         // 13 number in bits 0..6, counter above
  virtual std::uint64_t getVoiceBits() = 0;                     // 14 one bit per sounding voice
  virtual void sendAllNotesOff() = 0;                           // 15
  virtual bool sendProgramBank(const ProgramBankBlock& block) { (void)block; return true; }  // 16
  virtual void pollChanges() {}                                 // 17
  virtual bool getProgramChangeOn() { return false; }           // 18
  virtual void setProgramChangeOn(bool on) { (void)on; }        // 19

  // A whole patch or program taken over (initial program, restored state): name, colour and
  // location, then the program bank follows the location.
  void setCurrentPatchInfo(const std::string& name, const std::string& color, const ProgramLocation& location);

  // Whole patches in and out of the model (plugin/patch_capture.cpp). applyPatch is the one road by
  // which a patch enters: one grouped edit of all 99 parameters, announced to the processor first.
  Patch capturePatch();
  void applyPatch(const Patch& patch);
  void renamePatch(std::string_view name);
  const char* patchText();                         // in scratchText
  bool readPatchFile(std::string_view pathText);   // false: nothing changed
  bool writePatchFile(std::string_view pathText);
  void applyInitPatch();
  const char* valueText(std::int32_t id, std::int32_t value);  // in scratchText
  void setInstanceTheme(std::string_view text);

  // One entry of the MIDI-learn file and the program-change setting in the data root; false when not written.
  bool saveMidiMapping(std::int32_t id, std::int32_t cc);
  bool saveProgramChangeSetting(bool on);

  // The preset library's start, the one place where the library's cached index and the program
  // bank are loaded when the controller is initialised. Called before the initial program is chosen.
  void initLibrary(const std::filesystem::path& presetsRoot, const std::filesystem::path& factoryFolder,
                   std::string_view buildText);
  // The only setter of currentProgram for library operations: tells the processor, then the bank follows.
  void selectProgram(const ProgramLocation& location);
  // Keeps the processor's program bank on the bank of the current program.
  void syncProgramBank();
  // The processor switched to a program of the bank it holds (reported through parameter 1401).
  void onProgramChanged(int program);
  // Collects a finished background scan, rewrites the preset index after a change and keeps the program
  // bank current; the library generation.
  std::int32_t pollLibrary();

  Library library;

  std::int32_t indexedGeneration = 0;
  std::string patchName = "Init";
  std::string patchColor = "default";
  std::int32_t changeCounter = 0;  // advances whenever a whole patch or program is taken over
  ProgramLocation currentProgram;
  std::string theme;               // per-instance theme text, kept unread
  std::int32_t editorZoom = 0;     // per-instance editor width in 1/10000 of the canvas, 0 = unset
  std::string scratchText;
  std::string libraryListingText;
  MidiLearnMap midiLearnCc{};      // 0 = none, else a controller number 1..119
  bool programChangeOn = false;
};

}  // namespace vey
