#pragma once
#include "ToviUI/Values/UISettings.h"
