// The pictures of the viewer's three playback buttons, drawn in code so that both builds carry
// them without image files: play, pause and "from the start".
#pragma once

#include "platform/ui/types.h"

enum class TPlaybackPicture { Play = 0, Pause = 1, Replay = 2 };

constexpr int kPlaybackPictureSize = 16;
ui::TPicture PlaybackPicture(TPlaybackPicture which);
