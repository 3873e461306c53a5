#pragma once
// writePng: a canvas as a 640x480 palette PNG with the 16 palette entries.
//
//     writePng(canvas, "dia.png");
//
// The image goes to a temporary file in the target's directory, which is
// renamed into place only when complete, so a failure never leaves a partial
// or damaged file. A refusal of the system raises FatalError with the same
// message mapping as opening the measurement file.

#include <string>
#include <vector>

namespace hysgraf {

class Canvas;

void writePng(const Canvas& canvas, const std::string& path);

// The same image in memory (for tests and fuzzing).
std::vector<unsigned char> encodePng(const Canvas& canvas);

} // namespace hysgraf
