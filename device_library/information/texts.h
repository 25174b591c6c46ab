#pragma once

#include <string>

namespace kv::info {

// Descriptor-table texts (at most 39 characters); false when an exchange fails.
bool panelSizeText(int code, std::string& text);
bool coverLensText(int code, std::string& text);

}  // namespace kv::info
