// The visual kit in one include: palette and sizes, widget makers, formatters
// and the scrolling page base. See each header for threads and failures.
#pragma once

#include "launcher/ui/kit/format.h"
#include "launcher/ui/kit/makers.h"
#include "launcher/ui/kit/palette.h"
#include "launcher/ui/kit/scroll.h"
