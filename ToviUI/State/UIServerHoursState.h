#pragma once
#include "ToviUI/Values/UIServerHoursState.h"
