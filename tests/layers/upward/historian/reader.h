#pragma once

// The historian may not see the window.
#include "app/history_view.h"
