#pragma once
// The windowed display: the canvas in an SDL window.

#include <memory>
#include <string_view>

#include "driver/Display.h"

namespace hysgraf {

// The window's title is "HYSGRAF - " followed by dataFileName.
std::unique_ptr<Display> makeWindowDisplay(std::string_view dataFileName);

} // namespace hysgraf
