#pragma once
// The demo plant reaching into a bridge: the check must name it.
#include "tools/bridges/mqtt/mqtt_bridge.h"
