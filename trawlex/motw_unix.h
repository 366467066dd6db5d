#pragma once

#include "trawlex/request.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trawlex {

// Requested extended attributes of the open file, name to raw value; nothing when no value
// was read. Names are kept sorted, the order the output lists them in.
std::optional<std::map<std::string, std::string>> readMotw(int fd, const MotwRequest& request);

// Whether `name` is one of the zero-separated names of an attribute list.
bool hasName(const std::vector<char>& list, const std::string& name);

// {"name":"base64",...}
void appendMotwJson(std::string& out, const std::map<std::string, std::string>& values);

} // namespace trawlex
