// The pictures of the parameters windows' buttons, drawn in code (16 x 16, 32-bit).
#pragma once

#include "platform/ui/types.h"

enum class TParamPicture { Save, Export, Import, Find, Add, Refresh };
constexpr int kParamPictureSize = 16;
ui::TPicture ParamPicture(TParamPicture which);
