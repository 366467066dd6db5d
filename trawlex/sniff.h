#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trawlex {

// Bytes type detection needs at most (the ISO 9660 signature sits at 32769..32773).
constexpr size_t kSniffWindow = 32774;

// The file type named by the first bytes ("pe", "elf", "zip", ...), empty when unknown.
std::string_view sniffType(std::span<const uint8_t> bytes);

// True when the file at path (links followed) is a regular file typed "pe", "elf" or "macho"
// from its first 4096 bytes. `buffer` must hold 4096 bytes.
bool sniffFile(const std::string& path, std::span<uint8_t> buffer);

// One flag per path, computed by at most `workers` parallel tasks. A task that fails ends the
// run with std::runtime_error.
std::vector<char> sniffExecutables(const std::vector<std::string>& paths, int workers);

} // namespace trawlex
