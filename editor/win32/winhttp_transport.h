// The update check's transport on Windows: one synchronous WinHTTP GET with the product's time-outs.
#pragma once

#include "editor/update_checker.h"

namespace vey {

class WinHttpTransport final : public UpdateTransport {
public:
  std::optional<std::string> fetch(const std::string& url, UpdateFetch& fetch) override;
  void close(Handle handle) override;
  void holdCode() override;
  ReleaseCode codeRelease() override;
};

}  // namespace vey
