// SynthEditorCore's whole-patch operations: capture, apply, rename, files, the Init patch, and the
// value text and theme that the editor reaches through the host API.
#include <algorithm>

#include "plugin/init_patch.h"
#include "plugin/param_text.h"
#include "plugin/patch_files.h"
#include "plugin/synth_editor_core.h"

namespace vey {

Patch SynthEditorCore::capturePatch() {
  Patch patch;
  patch.name = patchName;
  patch.color = patchColor;
  for (int id = 0; id < tv::kParamCount; ++id) patch.values[static_cast<std::size_t>(id)] = getParam(id);
  return patch;
}

void SynthEditorCore::applyPatch(const Patch& patch) {
  // The processor starts its fade before the first value arrives, so the change is never heard half-made.
  sendPatchLoad();
  groupEdit(true);
  for (int id = 0; id < tv::kParamCount; ++id) {
    const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(id)];
    beginEdit(id);
    setParam(id, std::clamp(patch.values[static_cast<std::size_t>(id)], row.minValue, row.maxValue));
    endEdit(id);
  }
  groupEdit(false);
  // Copied first: the patch may be one of this object's own records.
  const std::string name = patch.name;
  patchColor = patch.color;
  patchName = name;
  sendPatchName(name);
  selectProgram(ProgramLocation{"", -1});
  ++changeCounter;
}

void SynthEditorCore::renamePatch(std::string_view name) {
  patchName = sanitizePatchName(name);
  sendPatchName(patchName);
}

const char* SynthEditorCore::patchText() {
  scratchText = formatPatchText(capturePatch());
  return scratchText.c_str();
}

bool SynthEditorCore::readPatchFile(std::string_view pathText) {
  const auto patch = readPatchFromFile(pathText);
  if (!patch) return false;
  applyPatch(*patch);
  return true;
}

bool SynthEditorCore::writePatchFile(std::string_view pathText) { return writePatchToFile(pathText, capturePatch()); }

void SynthEditorCore::applyInitPatch() { applyPatch(makeInitPatch()); }

const char* SynthEditorCore::valueText(std::int32_t id, std::int32_t value) {
  const std::int32_t effectType = getParam(tv::param::kEffectType);
  bool tempoSync = false;
  if (id == tv::param::kLfo1Speed) tempoSync = getParam(tv::param::kLfo1TempoSync) != 0;
  if (id == tv::param::kLfo2Speed) tempoSync = getParam(tv::param::kLfo2TempoSync) != 0;
  scratchText = formatParamValue(id, value, tempoSync, effectType);
  return scratchText.c_str();
}

void SynthEditorCore::setInstanceTheme(std::string_view text) {
  if (text == theme) return;
  theme = std::string(text);
  sendTheme(theme);
}

}  // namespace vey
