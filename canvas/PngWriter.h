#pragma once
// writePng: a canvas as a 640x480 palette PNG with the 16 palette entries.
//
//     writePng(canvas, "dia.png");
//
// The image goes to a temporary file in the target's directory, which is
// renamed into place only when complete, so a failure never leaves a partial
// or damaged file; the new file gets the permissions of any newly created
// one (0666 less the umask). A refusal of the system raises FatalError
// through errorCodeForErrno (common/SystemError.h): a refused creation of
// the temporary file maps as an opening does, a missing directory being
// "Path not found"; a refused write, flush or rename maps as a write does
// ("Device I/O error" for what the table does not name). An empty name is
// "Bad file name".

#include <string>
#include <vector>

namespace hysgraf {

class Canvas;

void writePng(const Canvas& canvas, const std::string& path);

// The same image in memory (for tests and fuzzing).
std::vector<unsigned char> encodePng(const Canvas& canvas);

} // namespace hysgraf
