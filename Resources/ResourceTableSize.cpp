// Compiled with the generated resource table: tells the shared code how long it is.
#include "BinaryData.h"
#include "ResourceTable.h"

int ResourceTable::size() noexcept { return BinaryData::namedResourceListSize; }
