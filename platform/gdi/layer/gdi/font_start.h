// For the program's start: the font engine's set-up begun early, off the UI thread.
#pragma once

namespace w16 {

// Begins reading fontconfig's configuration and starting FreeType on a worker
// thread, so that the work overlaps the display's opening; the first font use
// waits for it. Call it after the environment has its final settings (the worker
// reads it); later calls, and calls after fonts were already used, do nothing.
void StartFontEngine();

} // namespace w16
