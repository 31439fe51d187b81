#pragma once
#include "ToviUI/Values/UIChoices.h"
