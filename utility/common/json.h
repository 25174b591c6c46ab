// The engines and qtx write JSON with the platform's one writer.
#pragma once

#include "kvplatform/json.h"
