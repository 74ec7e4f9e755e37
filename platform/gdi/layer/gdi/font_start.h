// For the program's start: the font engine's set-up begun early, off the UI thread.
#pragma once

namespace w16 {

// Reads the faces of earlier runs from the user's face cache; when it cannot
// serve (none yet, or fontconfig's configuration or fonts changed since),
// begins reading fontconfig's configuration on a worker thread, so that the
// work overlaps the display's opening; the first font use waits for it. Call it
// after the environment has its final settings (both read it); later calls,
// and calls after fonts were already used, do nothing.
void StartFontEngine();

} // namespace w16
