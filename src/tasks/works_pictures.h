// The five pictures of the tasks window, drawn in code so that both builds carry them without
// image files.
#pragma once

#include "platform/ui/types.h"

enum class TWorksPicture { Reload = 0, Save = 1, FlagOff = 2, FlagOn = 3, Apply = 4 };

constexpr int kWorksPictureSize = 16;
ui::TPicture WorksPicture(TWorksPicture which);
