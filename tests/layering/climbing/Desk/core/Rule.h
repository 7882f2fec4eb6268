#pragma once
#include "Desk/ui/View.h"
#include "platform/testing/Double.h"
