#pragma once
#include "ToviUI/Values/UIModelServer.h"
