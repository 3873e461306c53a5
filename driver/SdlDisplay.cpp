// (in progress: the SDL window)
#include "driver/SdlDisplay.h"

namespace hysgraf {

std::unique_ptr<Display> makeWindowDisplay(std::string_view) { return std::make_unique<HeadlessDisplay>(); }

} // namespace hysgraf
