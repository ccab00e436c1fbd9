// Where the edit controller's create function enters the factory. The module has no controller
// yet, so the factory lists the processor alone.
#include "plugin/plugin_factory.h"

namespace vey {

ControllerCreateFunction controllerCreateFunction() { return nullptr; }

}  // namespace vey
