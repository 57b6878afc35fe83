#include "video/video_error.h"

namespace video {

std::int16_t VideoError = 0;

}  // namespace video
