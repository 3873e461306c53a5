// (in progress: the glyph table and drawLabel come with the diagram work)
#include "font/MicroFont.h"

namespace hysgraf {

void MicroFont::build() {}
void drawLabel(Canvas&, const MicroFont&, float&, float, std::string_view, float) {}

} // namespace hysgraf
