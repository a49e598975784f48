// The store is below the views.
#include "views/shell/theme.h"
