// The store is below the views.
#include "views/kit/theme.h"
