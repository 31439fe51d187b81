/*
 * Asks StoreFiles for its default directory, so both give one path.
 */
#include "ToviKit/Assembly/StoreFolder.h"

#include "ToviAgent/Records/StoreFiles.h"

namespace ToviKit {

ToviPlatform::Files::Path defaultStoreFolder() { return ToviAgent::StoreFiles::defaultDirectory(); }

}  // namespace ToviKit
