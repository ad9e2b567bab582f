/*
 * Reports the colour depth of the default display, as the toolkit measures it.
 */
#include "platform/display.h"

#include <wx/gdicmn.h>

int32_t DisplayDepth() { return wxDisplayDepth(); }
