// tavelo-host startup: how long a host waits for a first instance to play, step by step.
#pragma once

#include <string>
#include <vector>

namespace vey::host {

// args: BUNDLE [--rate HZ] [--scan]. Prints the figures; returns 0, or 1 when a step fails.
int startupTiming(const std::vector<std::string>& args);

}  // namespace vey::host
