// The program's clock lives in the link layer, where the headless logger finds it too.
#ifndef KQ_VIEW_SYSTEMCLOCK_H
#define KQ_VIEW_SYSTEMCLOCK_H

#include "link/systemclock.h"

#endif  // KQ_VIEW_SYSTEMCLOCK_H
