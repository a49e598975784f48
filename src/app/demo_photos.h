#pragma once

#include "store/demo_data.h"

#include <vector>

namespace corvane {

// Photos for the demonstration cases: windows with curtains, drawn here because the
// demonstration must not depend on picture files.
std::vector<DemoPhoto> drawDemoPhotos();
// The signed sample quote's signature, as PNG.
QByteArray drawDemoSignature();

} // namespace corvane
