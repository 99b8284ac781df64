#include "ResponseSwitchImpl.h"

// The product's switch is made here once; every other file uses this instantiation.
template class BasicResponseSwitch<ResponseEngines>;
