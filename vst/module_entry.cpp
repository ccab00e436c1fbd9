// InitDll and ExitDll: the module entry points a Windows host calls after loading and before
// unloading the module. There is nothing to set up beyond static initialisers.
#include "pluginterfaces/base/fplatform.h"

#if SMTG_OS_WINDOWS
extern "C" {
SMTG_EXPORT_SYMBOL bool InitDll() { return true; }
SMTG_EXPORT_SYMBOL bool ExitDll() { return true; }
}
#endif
