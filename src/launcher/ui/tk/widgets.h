// The widget layer in one include: the application, colours, and every widget.
// See each header for its thread and failure rules (interface thread only,
// except Handover::post).
#pragma once

#include "launcher/ui/tk/app.h"
#include "launcher/ui/tk/button.h"
#include "launcher/ui/tk/color.h"
#include "launcher/ui/tk/dialog.h"
#include "launcher/ui/tk/frame.h"
#include "launcher/ui/tk/handover.h"
#include "launcher/ui/tk/label.h"
#include "launcher/ui/tk/message_box.h"
#include "launcher/ui/tk/progress_bar.h"
#include "launcher/ui/tk/scrollable_frame.h"
#include "launcher/ui/tk/segmented_button.h"
#include "launcher/ui/tk/symbols.h"
#include "launcher/ui/tk/types.h"
#include "launcher/ui/tk/window.h"
