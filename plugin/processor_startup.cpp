// Processor start-up state: fills the start-up record of a new processor from the user's data
// files. Until the data files are read here, a new processor starts with the prepared Init patch.
#include "plugin/processor.h"

namespace vey {

void VeyTaveloProcessor::loadStartupState(ProcessorStartupRecord&) noexcept {}

}  // namespace vey
