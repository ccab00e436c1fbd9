// Loading a VST 3 bundle's module by path, as a host does: LoadLibrary, the entry points, InitDll.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "pluginterfaces/base/ipluginbase.h"
#include "vst/string_convert.h"

namespace vey::host {

using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*)();
using EntryProc = bool (*)();

// A path as Windows takes it: Unix absolute paths (as CMake passes them) live on Wine's Z: drive.
inline std::wstring windowsPath(std::string path) {
  if (!path.empty() && path[0] == '/')
    path = "Z:" + path;
  for (char& c : path)
    if (c == '/')
      c = '\\';
  const std::u16string wide = vey::vst::utf8ToUtf16(path);
  return std::wstring(wide.begin(), wide.end());
}

// The module inside a bundle folder, or the path itself when it names the module.
inline std::wstring modulePath(const std::string& bundle) {
  std::wstring path = windowsPath(bundle);
  while (!path.empty() && path.back() == L'\\')
    path.pop_back();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const std::size_t slash = path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    path += L"\\Contents\\x86_64-win\\" + name;
  }
  return path;
}

struct Module {
  HMODULE handle = nullptr;
  GetFactoryProc getFactory = nullptr;
  EntryProc exitDll = nullptr;
  ~Module() {
    if (exitDll)
      exitDll();
    if (handle)
      FreeLibrary(handle);
  }
};

inline bool loadModule(const std::string& bundle, Module& module) {
  const std::wstring path = modulePath(bundle);
  module.handle = LoadLibraryW(path.c_str());
  if (!module.handle) {
    std::fprintf(stderr, "tavelo-host: cannot load the module (error %lu)\n", GetLastError());
    return false;
  }
  auto initDll = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module.handle, "InitDll")));
  module.exitDll = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module.handle, "ExitDll")));
  module.getFactory =
      reinterpret_cast<GetFactoryProc>(reinterpret_cast<void*>(GetProcAddress(module.handle, "GetPluginFactory")));
  if (!module.getFactory || !initDll || !module.exitDll) {
    std::fprintf(stderr, "tavelo-host: the module lacks GetPluginFactory, InitDll or ExitDll\n");
    module.exitDll = nullptr;
    return false;
  }
  if (!initDll()) {
    std::fprintf(stderr, "tavelo-host: InitDll failed\n");
    module.exitDll = nullptr;
    return false;
  }
  return true;
}

}  // namespace vey::host
