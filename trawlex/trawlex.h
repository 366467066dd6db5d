#pragma once

#include <string>
#include <string_view>

namespace trawlex {

// The whole program: reads the request from `input`, writes the answer to `outFd` and
// diagnostics to `errFd`; returns the exit status.
int runMain(std::string_view input, int outFd, int errFd);

// Writes a walk response carrying `message` as the fatal error; returns exit status 1.
int failWith(const std::string& message, int outFd, int errFd);

} // namespace trawlex
