#pragma once

namespace corvane {

// Registers the font files the program carries in "fonts" beside it (the portable folder,
// a Windows install, the build tree): the face quotes are written in, whatever the
// computer has installed. Gives how many faces were added.
int registerBundledFonts();

} // namespace corvane
