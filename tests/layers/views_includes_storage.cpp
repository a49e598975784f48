// A view may not reach past the store into the storage.
#include "storage/data_folder_repository.h"
